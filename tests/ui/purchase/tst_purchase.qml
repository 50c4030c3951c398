import QtQuick
import QtTest
import Dovrek.Providers
import Dovrek.Purchase
import Dovrek.Theme

// The purchase screen: its title, the QPay invoice and its checks, the card
// form with the payment sheet, the success dialog.
Item {
    id: root
    width: 1000
    height: 900

    Component {
        id: screenComponent
        PurchaseScreen { anchors.fill: parent }
    }

    TestCase {
        name: "PurchaseScreen"
        when: windowShown

        function open(appId) {
            const page = createTemporaryObject(screenComponent, root, { appId: appId || "app1" })
            verify(page !== null)
            tryVerify(function() { return page.app !== null })
            return page
        }
        function item(page, name) {
            const found = findChild(page, name)
            verify(found !== null, "no item " + name)
            return found
        }
        function checks(invoice) {
            return Backend.requests.filter(function(r) { return r === "/payments/qpay/check/" + invoice }).length
        }
        function invoice(id, qr) {
            Backend.reply("POST /payments/qpay/create-invoice", JSON.stringify({ invoiceId: id, qrCode: qr }))
        }
        // QPay chosen and an invoice made.
        function openInvoice(page) {
            item(page, "methodQPay").tapped()
            item(page, "qpayCreate").clicked()
            tryCompare(item(page, "invoiceLine"), "visible", true)
        }

        function initTestCase() {
            Backend.reply("/apps/app1", JSON.stringify({ id: "app1", slug: "foo", name: "Foo", priceUsd: 4.5 }))
            Backend.reply("/payments/qpay/check/inv_1", JSON.stringify({ paid: false, status: "PENDING" }))
            Backend.reply("/payments/qpay/check/inv_2", JSON.stringify({ paid: false, status: "PENDING" }))
        }
        function init() {
            Backend.clearRequests()
            Backend.release()
            Setup.cardKey(true)
            Setup.freshRouter("/purchase/app1")
            invoice("inv_1", null)
            Backend.reply("/payments/qpay/check/inv_1", JSON.stringify({ paid: false, status: "PENDING" }))
        }

        function test_title() {
            const page = open()
            compare(item(page, "purchaseTitle").text, "Foo худалдан авах")
            compare(item(page, "purchasePrice").text, "$4.50")
            compare(page.session.method, "card")
            compare(item(page, "stripeForm").visible, true)
        }

        function test_paid_data() {
            return [
                { tag: "paid true", answer: { paid: true, status: "PENDING" } },
                { tag: "status PAID", answer: { paid: false, status: "PAID" } },
            ]
        }
        // Pending answers keep the checks going; a paid one opens the dialog,
        // stops the checks and fetches the licences again.
        function test_paid(data) {
            const page = open()
            const deliveries = Setup.licenceDeliveries()
            openInvoice(page)
            compare(item(page, "invoiceLine").text, "Invoice: inv_1")
            compare(item(page, "qrGlyph").visible, true)  // the invoice's "qrCode" is null
            tryVerify(function() { return checks("inv_1") >= 2 })
            compare(item(page, "successDialog").opened, false)

            Backend.reply("/payments/qpay/check/inv_1", JSON.stringify(data.answer))
            tryCompare(item(page, "successDialog"), "opened", true)
            compare(page.session.runningChecks, 0)
            tryVerify(function() { return Setup.licenceDeliveries() > deliveries })
            const asked = checks("inv_1")
            wait(500)
            compare(checks("inv_1"), asked)
        }

        // Two checks under way at once both report the payment: one dialog.
        function test_overlappingChecksOpenOneDialog() {
            const page = open()
            const paid = signalSpy.createObject(page, { target: page.session, signalName: "paid" })
            openInvoice(page)
            Backend.reply("/payments/qpay/check/inv_1", JSON.stringify({ paid: true }))
            Backend.hold()
            const before = checks("inv_1")
            tryVerify(function() { return checks("inv_1") >= before + 2 })
            Backend.release()
            tryCompare(item(page, "successDialog"), "opened", true)
            wait(100)
            compare(paid.count, 1)
        }

        function test_switchingMethodsLeavesOneCheck() {
            const page = open()
            openInvoice(page)
            item(page, "methodCard").tapped()
            compare(page.session.invoiceId, "")
            const stale = checks("inv_1")
            wait(400)
            compare(checks("inv_1"), stale)  // ticks without an invoice ask nothing
            invoice("inv_2", null)
            openInvoice(page)
            compare(page.session.runningChecks, 1)
            const first = checks("inv_2")
            wait(600)
            // One timer: at most one check per 150 ms tick, none for the old invoice.
            verify(checks("inv_2") - first <= 5, checks("inv_2") - first)
            compare(checks("inv_1"), stale)
        }

        // The page goes as the navigation replaces it: by its loader.
        function test_leavingStopsTheChecks() {
            const loader = createTemporaryObject(loaderComponent, root)
            tryVerify(function() { return loader.item !== null && loader.item.app !== null })
            openInvoice(loader.item)
            tryVerify(function() { return checks("inv_1") >= 1 })
            loader.active = false
            wait(50)
            const asked = checks("inv_1")
            wait(500)
            compare(checks("inv_1"), asked)
        }

        function test_badInvoices_data() {
            return [
                { tag: "no invoiceId", answer: { qrCode: "https://127.0.0.1/qr.png" },
                  error: "The backend's invoice has no \"invoiceId\"", invoice: "" },
                { tag: "failure", fail: "HTTP 409: You already own this app",
                  error: "HTTP 409: You already own this app", invoice: "" },
                { tag: "QR not https", answer: { invoiceId: "inv_1", qrCode: "http://127.0.0.1/qr.png" },
                  error: "The QR code address is not an https address; it is not shown", invoice: "inv_1" },
            ]
        }
        function test_badInvoices(data) {
            if (data.fail)
                Backend.fail("POST /payments/qpay/create-invoice", data.fail)
            else
                Backend.reply("POST /payments/qpay/create-invoice", JSON.stringify(data.answer))
            const page = open()
            item(page, "methodQPay").tapped()
            item(page, "qpayCreate").clicked()
            tryCompare(item(page, "qpayError"), "text", data.error)
            compare(page.session.busy, false)
            compare(page.session.invoiceId, data.invoice)
            if (data.invoice === "") {
                compare(item(page, "qpayCreate").enabled, true)
                // The same text under the card field.
                item(page, "methodCard").tapped()
                compare(item(page, "cardError").text, data.error)
            } else {
                compare(item(page, "qrGlyph").visible, true)
                compare(item(page, "qrImage").source.toString(), "")
            }
        }

        function test_successLeadsToTheLibrary() {
            const page = open()
            openInvoice(page)
            Backend.reply("/payments/qpay/check/inv_1", JSON.stringify({ paid: true }))
            tryCompare(item(page, "successDialog"), "opened", true)
            item(page, "toLibrary").clicked()
            compare(Navigation.location, "/library")
            compare(Navigation.router.canPop, false)  // replaced, not pushed
            tryCompare(item(page, "successDialog"), "opened", false)
        }

        // The success dialog takes the focus on its button; Enter presses it.
        function test_successDialogTakesTheFocus() {
            const page = open()
            openInvoice(page)
            Backend.reply("/payments/qpay/check/inv_1", JSON.stringify({ paid: true }))
            tryCompare(item(page, "successDialog"), "opened", true)
            tryVerify(function() { return item(page, "toLibrary").activeFocus })
            keyClick(Qt.Key_Return)
            compare(Navigation.location, "/library")
        }

        // Escape closes the card sheet as "Болих" does (nothing to say), and
        // on the page goes back to where it was opened from.
        function test_escapeClosesTheSheetThenGoesBack() {
            Setup.freshRouter("/store/foo")
            Navigation.push("/purchase/app1")
            Backend.reply("POST /payments/stripe/create-intent", JSON.stringify({ clientSecret: "pi_9_secret_x" }))
            const page = open()
            item(page, "payButton").clicked()
            const sheet = item(page, "paymentSheet")
            tryCompare(sheet, "opened", true)
            keyClick(Qt.Key_Escape)
            tryCompare(sheet, "opened", false)
            compare(page.session.sheetOpen, false)
            compare(item(page, "cardError").text, "")
            compare(Navigation.location, "/purchase/app1")
            keyClick(Qt.Key_Escape)
            compare(Navigation.location, "/store/foo")
        }

        function test_cardWithoutKey() {
            Setup.cardKey(false)
            const page = open()
            item(page, "payButton").clicked()
            // In the screen's language, not the operator's setting.
            compare(item(page, "cardError").text,
                    "Картаар төлөх боломж одоогоор тохируулагдаагүй байна. QPay-ээр төлнө үү.")
            compare(item(page, "payButton").enabled, true)
            // Nothing was asked of the backend.
            compare(Backend.requests.filter(function(r) { return r.indexOf("POST") === 0 }).length, 0)
        }

        // The sheet keeps its dark look in the light theme: its disabled
        // "Төлбөр батлах" reads on the sheet's own raised surface.
        function test_disabledConfirmReadsInTheLightTheme() {
            if (AppTheme.isDark)
                ThemeMode.toggle()
            tryCompare(AppTheme, "isDark", false)
            // Once the change of look has run its course.
            tryVerify(function() { return Qt.colorEqual(AppTheme.colors.surfaceRaised, "#EFEEFD") })
            Backend.reply("POST /payments/stripe/create-intent", JSON.stringify({ clientSecret: "pi_1_secret_abc" }))
            const page = open()
            item(page, "payButton").clicked()
            const sheet = item(page, "paymentSheet")
            tryCompare(sheet, "opened", true)
            const confirm = item(sheet.contentItem, "confirmButton")
            compare(confirm.enabled, false)
            compare(confirm.background.color, AppTheme.darkColors.surfaceRaised)
            const label = item(confirm, "confirmLabel")
            verify(label.opacity === 1)
            compare(label.color, AppTheme.darkColors.textSecondary)
            ThemeMode.toggle()
            tryCompare(AppTheme, "isDark", true)
        }

        function test_intentWithoutSecret() {
            Backend.reply("POST /payments/stripe/create-intent", JSON.stringify({ paymentIntentId: "pi_1" }))
            const page = open()
            item(page, "payButton").clicked()
            tryCompare(item(page, "cardError"), "text", "The backend's card payment has no \"clientSecret\"")
            compare(item(page, "paymentSheet").visible, false)
            compare(item(page, "payButton").enabled, true)
        }

        function test_sheetFields_data() {
            return [
                { tag: "complete", number: "4242424242424242", expiry: "1299", cvc: "123",
                  shown: "4242 4242 4242 4242", errors: ["", "", ""], valid: true },
                { tag: "Luhn", number: "4242 4242 4242 4241", expiry: "12/99", cvc: "1234",
                  shown: "4242 4242 4242 4241", errors: ["Картын дугаар буруу байна.", "", ""], valid: false },
                { tag: "past expiry", number: "4242424242424242", expiry: "01/01", cvc: "123",
                  shown: "4242 4242 4242 4242", errors: ["", "Картын хүчинтэй хугацаа дууссан байна.", ""], valid: false },
                { tag: "month 13", number: "4242424242424242", expiry: "1399", cvc: "12",
                  shown: "4242 4242 4242 4242",
                  errors: ["", "Картын хүчинтэй хугацааны сар буруу байна.", "Картын CVC код дутуу байна."], valid: false },
            ]
        }
        function test_sheetFields(data) {
            Backend.reply("POST /payments/stripe/create-intent", JSON.stringify({ clientSecret: "pi_1_secret_abc" }))
            const page = open()
            item(page, "payButton").clicked()
            const sheet = item(page, "paymentSheet")
            tryCompare(sheet, "opened", true)
            const card = page.session.card
            card.setNumber(data.number)
            card.setExpiry(data.expiry)
            card.setCvc(data.cvc)
            compare(card.number, data.shown)
            compare([item(sheet.contentItem, "numberField").error, item(sheet.contentItem, "expiryField").error,
                     item(sheet.contentItem, "cvcField").error], data.errors)
            compare(item(sheet.contentItem, "confirmButton").enabled, data.valid)
            compare(item(page, "payButton").enabled, false)

            // "Болих" closes the sheet as a cancel and forgets the card.
            item(sheet.contentItem, "cancelButton").clicked()
            tryCompare(sheet, "opened", false)
            compare([card.number, card.expiry, card.cvc], ["", "", ""])
            // The user's own act: no error shown.
            compare(item(page, "cardError").text, "")
            verify(!item(page, "cardError").visible)
            compare(item(page, "payButton").enabled, true)
        }

        // A card payment is started once per app: paying again, on this
        // screen or after it was left and opened again, takes up the same
        // intent instead of asking the backend for a second one.
        function test_payingAgainTakesUpTheSameIntent() {
            Backend.reply("POST /payments/stripe/create-intent", JSON.stringify({ clientSecret: "pi_7_secret_abc" }))
            const intents = function() {
                return Backend.requests.filter(function(r) { return r.indexOf("POST /payments/stripe/create-intent") === 0 }).length
            }
            let page = open()
            item(page, "payButton").clicked()
            let sheet = item(page, "paymentSheet")
            tryCompare(sheet, "opened", true)
            item(sheet.contentItem, "cancelButton").clicked()
            tryCompare(sheet, "opened", false)
            item(page, "payButton").clicked()
            tryCompare(sheet, "opened", true)
            item(sheet.contentItem, "cancelButton").clicked()
            page.destroy()
            wait(0)
            page = open()
            item(page, "payButton").clicked()
            sheet = item(page, "paymentSheet")
            tryCompare(sheet, "opened", true)
            compare(intents(), 1)
        }

        // The keyboard goes from field to field in order (that the CVC is
        // found by its name over the accessibility bus, the purchase
        // end-to-end run shows).
        function test_sheetFieldsNamedAndInTabOrder() {
            Backend.reply("POST /payments/stripe/create-intent", JSON.stringify({ clientSecret: "pi_1_secret_abc" }))
            const page = open()
            item(page, "payButton").clicked()
            const sheet = item(page, "paymentSheet")
            tryCompare(sheet, "opened", true)
            const names = ["numberField", "expiryField", "cvcField"].map(function(n) {
                return item(item(sheet.contentItem, n), "input")
            })
            tryCompare(names[0], "activeFocus", true)
            keyClick(Qt.Key_Tab)
            compare(names[1].activeFocus, true)
            keyClick(Qt.Key_Tab)
            compare(names[2].activeFocus, true)
            keyClick(Qt.Key_Tab, Qt.ShiftModifier)
            compare(names[1].activeFocus, true)
            item(sheet.contentItem, "cancelButton").clicked()
        }

        // A failing confirmation closes the sheet, shows the failure under
        // the card field and leaves the card box showing the card used.
        function test_confirmationFails() {
            Backend.reply("POST /payments/stripe/create-intent", JSON.stringify({ clientSecret: "pi_1_secret_abc" }))
            const page = open()
            item(page, "payButton").clicked()
            const sheet = item(page, "paymentSheet")
            tryCompare(sheet, "opened", true)
            page.session.card.setNumber("4000000000000002")
            page.session.card.setExpiry("1230")
            page.session.card.setCvc("123")
            compare(item(page, "cardLabel").text, "•••• 0002")
            item(sheet.contentItem, "confirmButton").clicked()
            tryCompare(sheet, "opened", false, 10000)
            verify(item(page, "cardError").text.indexOf("The card service cannot be reached") === 0,
                   item(page, "cardError").text)
            compare(page.session.card.number, "")
            compare(item(page, "cardLabel").text, "•••• 0002")
            compare(item(page, "successDialog").opened, false)
        }
    }

    Component { id: signalSpy; SignalSpy {} }
    Component {
        id: loaderComponent
        Loader { anchors.fill: parent; sourceComponent: screenComponent; onLoaded: item.appId = "app1" }
    }
}
