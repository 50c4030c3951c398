import QtQuick

// A network image through the engine's cached network access; `failed` is
// true when it could not be loaded, `ready` once it shows.
Image {
    readonly property bool failed: status === Image.Error
    readonly property bool ready: status === Image.Ready

    asynchronous: true
    cache: true
    smooth: true
    mipmap: true
    fillMode: Image.PreserveAspectCrop
    Accessible.ignored: true
}
