import QtQuick
import Dovrek.Providers

// A network image through the engine's cached network access, from
// `address`; `failed` is true when it could not be loaded, `ready` once it
// shows. Only https addresses are loaded: addresses come from the backend, and
// a file or UNC address would make Windows connect to a share with the user's
// credentials, while plain http travels in the clear. With `decodeToSize` the
// picture is decoded at the size it is shown at, which keeps the memory of
// long grids small. A picture that failed is asked for again when the
// store's backend answers after being out of reach.
Image {
    id: image
    property string address
    property bool decodeToSize: false
    readonly property bool allowed: /^https:\/\/[^\/\\]/i.test(address)
    readonly property bool failed: status === Image.Error || (address !== "" && !allowed)
    readonly property bool ready: status === Image.Ready

    source: allowed ? address : ""
    asynchronous: true
    cache: true
    smooth: true
    mipmap: !decodeToSize
    fillMode: Image.PreserveAspectCrop
    sourceSize: decodeToSize && width > 0 && height > 0
                ? Qt.size(Math.ceil(width * Screen.devicePixelRatio), Math.ceil(height * Screen.devicePixelRatio))
                : undefined
    Accessible.ignored: true

    Connections {
        target: StoreConnection
        function onBackOnline() {
            if (image.status !== Image.Error || !image.allowed)
                return
            image.source = ""
            image.source = Qt.binding(function() { return image.allowed ? image.address : "" })
        }
    }
}
