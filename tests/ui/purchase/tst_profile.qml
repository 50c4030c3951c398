import QtQuick
import QtTest
import Dovrek.Theme
import Dovrek.Profile
import Dovrek.Widgets

// The parts of the profile page and the user card, given their data.
Item {
    id: root
    width: 800
    height: 600

    Component { id: userCard; UserCard { width: 300 } }
    Component { id: roleBadge; RoleBadge {} }
    Component { id: licenseTile; LicenseTile { width: 400 } }
    Component { id: nicknameRow; NicknameRow { editing: true } }
    Component { id: primary; PrimaryButton { text: "Go" } }
    // The row as the profile page drives it.
    Component {
        id: drivenRow
        NicknameRow {
            id: driven
            property var saved: []
            user: ({ effectiveName: "Bat", nickname: "" })
            onStartEditing: { field.text = ""; editing = true; field.forceActiveFocus() }
            onCancel: editing = false
            onSave: { saved.push(field.text); editing = false }
        }
    }

    TestCase {
        name: "ProfileParts"
        when: windowShown

        function user(role, displayName, effectiveName) {
            return { role: role, displayName: displayName, effectiveName: effectiveName,
                     isAdmin: role === "admin", isDeveloper: role === "developer" || role === "admin" }
        }

        function test_userCard_data() {
            return [
                { tag: "display name", user: user("user", "Dorj Bold", "Dorj"), letter: "D", name: "Dorj" },
                { tag: "nickname", user: user("user", "бат-Эрдэнэ", "Bat"), letter: "Б", name: "Bat" },
                { tag: "empty name", user: user("user", "", ""), letter: "?", name: "" },
            ]
        }
        function test_userCard(data) {
            const card = createTemporaryObject(userCard, root, { user: data.user })
            compare(findChild(card, "userCardLetter").text, data.letter)
            compare(findChild(card, "userCardName").text, data.name)
            compare(card.implicitHeight, 70)
        }

        function test_roleBadge_data() {
            return [
                { tag: "developer", role: "developer", text: "DEVELOPER", color: AppTheme.colors.success },
                { tag: "admin", role: "admin", text: "ADMIN", color: "#E74C3C" },
                { tag: "user", role: "user", text: "USER", color: AppTheme.colors.textSecondary },
            ]
        }
        function test_roleBadge(data) {
            const badge = createTemporaryObject(roleBadge, root, { user: user(data.role, "X", "X") })
            const label = findChild(badge, "roleText")
            compare(label.text, data.text)
            verify(Qt.colorEqual(label.color, data.color), label.color + " " + data.color)
        }

        function test_licenseTile_data() {
            return [
                { tag: "active", key: "ABCD-1234-EFGH-5678", active: true, shown: "ABCD-****-****-****", status: "Active", color: AppTheme.colors.success },
                { tag: "inactive, no dashes", key: "FREE", active: false, shown: "FREE", status: "Inactive", color: AppTheme.colors.error },
            ]
        }
        function test_licenseTile(data) {
            const tile = createTemporaryObject(licenseTile, root, { license: { licenseKey: data.key, isActive: data.active } })
            compare(findChild(tile, "licenseKey").text, data.shown)
            compare(findChild(tile, "licenseStatus").text, data.status)
            verify(Qt.colorEqual(findChild(tile, "licenseStatus").color, data.color))
        }

        // The nickname by keyboard: Enter on the pencil edits, Escape cancels,
        // the tick by Tab and Enter saves; the pencil has the focus after each.
        function test_nicknameByKeyboard() {
            const row = createTemporaryObject(drivenRow, root)
            const pencil = findChild(row, "editNickname")
            pencil.forceActiveFocus(Qt.TabFocusReason)
            verify(findChild(pencil, "focusRing").visible)
            keyClick(Qt.Key_Return)
            verify(row.editing)
            verify(row.field.activeFocus)
            keyClick(Qt.Key_B)
            keyClick(Qt.Key_Escape)
            verify(!row.editing)
            compare(row.saved, [])
            verify(pencil.activeFocus)
            keyClick(Qt.Key_Space)
            verify(row.field.activeFocus)
            keyClick(Qt.Key_D)
            keyClick(Qt.Key_Tab)
            const save = findChild(row, "saveNickname")
            verify(save.activeFocus)
            verify(findChild(save, "focusRing").visible)
            keyClick(Qt.Key_Return)
            compare(row.saved, ["d"])
            verify(pencil.activeFocus)
        }

        // A ring declared inside a control (no target named) draws around
        // that control while it has the keyboard focus.
        function test_focusRingOfItsControl() {
            const button = createTemporaryObject(primary, root)
            const ring = findChild(button, "focusRing")
            verify(!ring.visible)
            button.forceActiveFocus(Qt.TabFocusReason)
            compare(ring.parent, button)
            verify(ring.visible)
            compare(ring.width, button.width + 8)
        }
        function test_nicknameTakesTwentyCharacters() {
            const row = createTemporaryObject(nicknameRow, root, { user: user("user", "A", "A") })
            const field = findChild(row, "nicknameField")
            field.forceActiveFocus()
            for (let i = 0; i < 21; ++i)
                keyClick(Qt.Key_A)
            compare(field.text.length, 20)
        }
    }
}
