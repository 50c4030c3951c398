import QtQuick

// A network image through the engine's cached network access; `failed` is
// true when it could not be loaded, `ready` once it shows. With
// `decodeToSize` the picture is decoded at the size it is shown at, which
// keeps the memory of long grids small.
Image {
    property bool decodeToSize: false
    readonly property bool failed: status === Image.Error
    readonly property bool ready: status === Image.Ready

    asynchronous: true
    cache: true
    smooth: true
    mipmap: !decodeToSize
    fillMode: Image.PreserveAspectCrop
    sourceSize: decodeToSize && width > 0 && height > 0
                ? Qt.size(Math.ceil(width * Screen.devicePixelRatio), Math.ceil(height * Screen.devicePixelRatio))
                : undefined
    Accessible.ignored: true
}
