import QtQuick
import QtTest
import Dovrek.Widgets
import Dovrek.Downloads
import Dovrek.Providers
import Dovrek.Library

// The action button: what it offers for each combination of installed row,
// licences, price and running install, and what its presses do.
Item {
    id: root
    width: 800
    height: 600

    Component {
        id: buttonComponent
        ActionButton {}
    }
    Component {
        id: listenerComponent
        InstallListener {}
    }
    SignalSpy { id: messages; target: Messenger; signalName: "message" }

    TestCase {
        name: "ActionButton"
        when: windowShown

        function app(id, price, version) {
            return Fixture.app({ id: id, slug: id, name: "App " + id, priceUsd: price,
                                 version: version !== undefined ? version : "2.0.0", checksumSha256: null })
        }
        function make(id, price) {
            const button = createTemporaryObject(buttonComponent, root, { app: app(id, price) })
            verify(button !== null)
            return button
        }
        function control(button, name) {
            const found = findChild(button, name)
            verify(found !== null, "no control " + name)
            return found
        }
        function setLicences(mode, id) {
            switch (mode) {
            case "loading": Fixture.licensesLoading(); break
            case "failed": Fixture.licensesFail(); break
            case "none": Fixture.licensesList([{ appId: "someone-else", licenseKey: "X-1", isActive: true }]); break
            case "active": Fixture.licensesList([{ appId: id, licenseKey: "LIC-1-2-3", isActive: true }]); break
            case "inactive": Fixture.licensesList([{ appId: id, licenseKey: "LIC-1-2-3", isActive: false }]); break
            }
            tryVerify(function() {
                return mode === "loading" ? Installs.licenses.isLoading
                     : mode === "failed" ? Installs.licenses.hasError : Installs.licenses.hasData
            })
        }
        function waitForRow(id, present) {
            tryVerify(function() {
                Installs.revision
                return Installs.libraryItems().some(function(i) { return i.appId === id && i.isInstalled }) === present
            }, 5000, "row " + id)
        }
        function endJob(id) {
            const listener = createTemporaryObject(listenerComponent, root, { appId: id })
            Downloads.cancel(id)
            tryVerify(function() { return !listener.active })
        }

        function test_choice_data() {
            return [
                // row absent
                { tag: "absent, loading, free", row: "absent", lic: "loading", price: 0, job: false, kind: "loading" },
                { tag: "absent, loading, paid", row: "absent", lic: "loading", price: 5, job: false, kind: "loading" },
                { tag: "absent, failed, free", row: "absent", lic: "failed", price: 0, job: false, kind: "install", key: "FREE" },
                { tag: "absent, failed, paid", row: "absent", lic: "failed", price: 5, job: false, kind: "retry" },
                { tag: "absent, no match, free", row: "absent", lic: "none", price: 0, job: false, kind: "install", key: "FREE" },
                { tag: "absent, no match, paid", row: "absent", lic: "none", price: 5, job: false, kind: "buy", label: "$5.00 авах" },
                { tag: "absent, active, paid", row: "absent", lic: "active", price: 5, job: false, kind: "install", key: "LIC-1-2-3" },
                { tag: "absent, active, free", row: "absent", lic: "active", price: 0, job: false, kind: "install", key: "FREE" },
                { tag: "absent, inactive, paid", row: "absent", lic: "inactive", price: 5, job: false, kind: "buy", label: "$5.00 авах" },
                // row present
                { tag: "present, no match, paid", row: "present", lic: "none", price: 5, job: false, kind: "open" },
                { tag: "present, loading, paid", row: "present", lic: "loading", price: 5, job: false, kind: "open" },
                { tag: "present, failed, free", row: "present", lic: "failed", price: 0, job: false, kind: "open" },
                // row with an update: only "Шинэчлэх", with the row's key
                { tag: "update, active, paid", row: "update", lic: "active", price: 5, job: false, kind: "update", key: "ROW-KEY" },
                { tag: "update, failed, free", row: "update", lic: "failed", price: 0, job: false, kind: "update", key: "ROW-KEY" },
                // a running install wins over everything
                { tag: "absent, no match, paid, job", row: "absent", lic: "none", price: 5, job: true, kind: "progress" },
                { tag: "present, active, free, job", row: "present", lic: "active", price: 0, job: true, kind: "progress" },
                { tag: "update, loading, paid, job", row: "update", lic: "loading", price: 5, job: true, kind: "progress" },
            ]
        }
        function test_choice(data) {
            const id = "c" + data.tag.replace(/[^a-z]/g, "")
            if (data.row !== "absent")
                Fixture.addRow(id, "Row " + id, "1.0.0", "ROW-KEY", data.row === "update" ? "1.1.0" : "")
            waitForRow(id, data.row !== "absent")
            setLicences(data.lic, id)
            if (data.job)
                Downloads.startInstall(app(id, 0, "1.0.0").installRequest("K"))
            const button = make(id, data.price)
            tryCompare(button, "kind", data.kind)
            const shown = { loading: "actionLoading", progress: "actionProgress", update: "actionUpdate",
                            open: "actionOpen", install: "actionInstall", retry: "actionRetry", buy: "actionBuy" }
            for (const kind in shown)
                compare(control(button, shown[kind]).visible, kind === data.kind, shown[kind])
            compare(control(button, "actionUninstall").visible, data.kind === "open")
            if (data.key !== undefined)
                compare(button.choice.licenseKey, data.key)
            if (data.label !== undefined)
                compare(control(button, "actionBuy").text, data.label)
            if (data.job)
                endJob(id)
        }

        function test_install_progress_and_cancel() {
            Fixture.licensesList([])
            Fixture.clearStarted()
            const button = make("p1", 0)
            tryCompare(button, "kind", "install")
            const install = control(button, "actionInstall")
            // Two quick presses start one install.
            install.clicked()
            install.clicked()
            compare(Fixture.started, ["p1|FREE|2.0.0|"])
            compare(button.kind, "progress")
            Fixture.report("p1", 0.4, InstallPhase.Downloading, 12 * 1024 * 1024, 2 * 1024 * 1024, 30)
            tryCompare(control(button, "progressRate"), "text", "2.0 MB/s · 0:30 үлдсэн")
            compare(control(button, "progressStatus").text, "Downloading... 12.0 MB")
            compare(control(button, "actionProgress").Accessible.name, "Downloading... 12.0 MB  2.0 MB/s · 0:30 үлдсэн")
            compare(control(button, "progressFill").width, control(button, "progressBar").width * 0.4)
            const cancel = control(button, "cancelInstall")
            verify(cancel.visible)
            compare(cancel.Accessible.name, "Цуцлах")
            messages.clear()
            cancel.clicked()
            tryCompare(button, "kind", "install")
            // Calling it off is not reported as a failure.
            compare(messages.count, 0)
            compare(Fixture.running("p1"), false)
        }

        // A slow download's line ("Downloading... 0.9 MB  419 KB/s · 41:40 үлдсэн")
        // is shown whole in the 180 px slot, and in narrower progress views
        // (a library tile in a narrow window): every line fits its width, and
        // the button is as tall as its lines.
        function test_progress_line_is_never_cut_data() {
            return [
                { tag: "detail slot", width: 0 },
                { tag: "narrow tile", width: 120 },
                { tag: "very narrow tile", width: 70 },
            ]
        }
        function test_progress_line_is_never_cut(data) {
            Fixture.licensesList([])
            const button = make("slow", 0)
            tryCompare(button, "kind", "install")
            control(button, "actionInstall").clicked()
            compare(button.kind, "progress")
            const view = control(button, "actionProgress")
            if (data.width > 0)
                view.width = data.width
            Fixture.report("slow", 0.1, InstallPhase.Downloading, 943718, 419 * 1024, 2500)
            const status = control(button, "progressStatus")
            const rate = control(button, "progressRate")
            tryCompare(rate, "text", "419 KB/s · 41:40 үлдсэн")
            compare(status.text, "Downloading... 0.9 MB")
            tryVerify(function() { return rate.y >= status.y + status.height }, 2000, "the rate has a line of its own")
            tryVerify(function() { return button.implicitHeight >= view.implicitHeight })
            for (const line of [status, rate]) {
                verify(!line.truncated, line.text)
                verify(line.contentWidth <= line.width + 0.5, line.text + " is " + line.contentWidth + " wide in " + line.width)
                verify(line.visible)
            }
            endJob("slow")
        }

        function test_failure_snack_bar_then_success() {
            Fixture.licensesList([{ appId: "f1", licenseKey: "AAAA-BBBB-CCCC-DDDD", isActive: true }])
            Fixture.clearStarted()
            const button = make("f1", 3)
            tryCompare(button, "kind", "install")
            control(button, "actionInstall").clicked()
            compare(Fixture.started, ["f1|AAAA-BBBB-CCCC-DDDD|2.0.0|"])
            messages.clear()
            Fixture.finish("f1", "HTTP 503: busy")
            tryCompare(messages, "count", 1)
            compare(messages.signalArguments[0][0], "[DEBUG] Install fail: HttpError | HTTP 503: busy")
            compare(messages.signalArguments[0][1], 10000)
            // The failure left nothing registered: install is offered again.
            tryCompare(button, "kind", "install")
            control(button, "actionInstall").clicked()
            Fixture.finish("f1")
            tryCompare(button, "kind", "open")
        }

        function test_open_uninstall_and_buy() {
            Fixture.licensesList([])
            // The install directory does not exist: uninstall still removes the row.
            Fixture.addRow("u1", "Gone App", "1.0.0", "FREE", "", "/nonexistent/dovrek/u1")
            const button = make("u1", 4)
            tryCompare(button, "kind", "open")
            control(button, "actionOpen").clicked()
            tryCompare(Fixture, "opened", ["/nonexistent/dovrek/u1"])

            const dialog = control(button, "uninstallDialog")
            control(button, "actionUninstall").clicked()
            tryCompare(dialog, "opened", true)
            compare(dialog.contentItem.text, "Gone App-г устгах уу?")
            // "Болих" changes nothing.
            dialog.reject()
            tryCompare(dialog, "visible", false)
            wait(50)
            compare(button.kind, "open")
            control(button, "actionUninstall").clicked()
            tryCompare(dialog, "opened", true)
            dialog.accept()
            tryCompare(button, "kind", "buy", 5000)
            control(button, "actionBuy").clicked()
            compare(Navigation.location, "/purchase/u1")
        }
    }
}
