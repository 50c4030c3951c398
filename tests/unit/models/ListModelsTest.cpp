// Every list model of the client under QAbstractItemModelTester: a small
// fill and a change through each model's own operations, so that every
// signal they send is checked against what the model then answers.
#include "app/contacts/ContactFilterModel.h"
#include "shared/providers/ContactModel.h"
#include "features/downloads/DownloadListModel.h"
#include "features/home/AppListModel.h"
#include "features/lan_chat/screens/ConversationModel.h"
#include "features/online_chat/OnlineMessageModel.h"
#include "shared/providers/InstalledAppsModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

#include <functional>

using namespace dovrek;

namespace {

// One row of the table that fillAndChange runs. The callables take the base class because the
// models share no interface for filling; each lambda casts back to the type its own make created.
struct Exercise {
    // Makes the model, empty; what it stands on is its child.
    std::function<QAbstractItemModel *(QObject *owner)> make;
    // Runs with the tester already attached, so the signals of the first filling are checked too.
    std::function<void(QAbstractItemModel *)> fill;
    std::function<void(QAbstractItemModel *)> change;
    // Both counts are totals of the model's rows, not differences, so a change that takes one row
    // and adds two to a fill of 2 is written 2, 3.
    int rowsAfterFill;
    int rowsAfterChange;
};

// The key joins kind and id with a newline, so the kind is part of it: Болд has the id 2
// throughout, but the key "offline\n2" before going online and "online\n2" after. The newline
// keeps the two parts apart whatever the id contains of dots or digits.
ContactEntry contact(const QString &kind, const QString &id, const QString &name, int unread = 0) {
    ContactEntry e;
    e.key = kind + QLatin1Char('\n') + id;
    e.kind = kind;
    e.name = name;
    e.subtitle = kind == QLatin1String("lan") ? QStringLiteral("Локал сүлжээ") : kind;
    e.online = kind != QLatin1String("offline");
    e.tag = kind == QLatin1String("lan") ? QStringLiteral("LAN") : QStringLiteral("NET");
    e.letter = name.left(1).toUpper();
    e.unread = unread;
    return e;
}

// Reads the rows through index() and data(), as a view would, so it checks the roles as well as
// the order. A row comes out as "lan:Bat"; id and unread count are left out and need a check of
// their own.
QStringList keys(const QAbstractItemModel *model) {
    QStringList out;
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex i = model->index(row, 0);
        out << i.data(ContactModel::KindRole).toString() + QLatin1Char(':') +
                   i.data(ContactModel::NameRole).toString();
    }
    return out;
}

AppModel app(const QString &id) {
    AppModel a;
    a.id = id;
    a.slug = id;
    a.name = id.toUpper();
    return a;
}

InstalledApp installed(const QString &id, bool update) {
    InstalledApp a;
    a.appId = id;
    a.appSlug = id;
    a.appName = id.toUpper();
    a.version = QStringLiteral("1.0.0");
    a.hasUpdate = update;
    return a;
}

// Starts from a local message, which has an empty id, and then gives it one, so that the model can
// recognise it when it arrives again.
OnlineMessage online(const QString &id, const QString &text) {
    OnlineMessage m = OnlineMessage::local(text);
    m.id = id;
    return m;
}

// A message has either a text or a file name with a size (2621440 bytes, 2.5 MiB), with the other
// side left as nullopt. The number beside the message starts at 0 for a file and at -1 for a text.
LanEntry lan(const QString &id, const QString &sender, bool file = false) {
    ChatMessage m;
    m.id = id;
    m.sender = sender;
    m.type = file ? MessageType::File : MessageType::Text;
    m.text = file ? std::nullopt : std::optional<QString>(QStringLiteral("сайн уу"));
    m.fileName = file ? std::optional<QString>(QStringLiteral("a.pdf")) : std::nullopt;
    m.fileSize = file ? std::optional<qint64>(2621440) : std::nullopt;
    m.timestamp = Timestamp::now();
    return LanEntry{m, file ? 0 : -1};
}

// An unchecked cast: it holds only while the fill and change of an exercise name the same type
// that its make returns.
template <typename Model> Model *as(QAbstractItemModel *model) {
    return static_cast<Model *>(model);
}

// The order of both lists matters, as contactsUpdateRowByRow compares the rows with it.
const QList<ContactEntry> kContacts = {
    contact("lan", "10.0.0.2", "Bat"), contact("online", "1", "Дорж"),
    contact("offline", "2", "Болд"), contact("offline", "3", "Туяа")};
// Болд went online, Туяа left, Сараа came on the LAN and Bat has unread
// messages: a removal, a move, an insertion and a change of data.
const QList<ContactEntry> kContactsChanged = {
    contact("lan", "10.0.0.2", "Bat", 2), contact("lan", "10.0.0.3", "Сараа"),
    contact("online", "2", "Болд"), contact("online", "1", "Дорж")};

// Builds the whole table anew at each call. The lambdas capture nothing, so an Exercise copied out
// of the list stays usable once the list is gone.
QList<std::pair<const char *, Exercise>> exercises() {
    return {
        {"apps",
         {[](QObject *o) { return new AppListModel(o); },
          [](QAbstractItemModel *m) {
              as<AppListModel>(m)->setApps({app("a"), app("b")});
          },
          [](QAbstractItemModel *m) {
              // The second list overlaps the first: b stays, a goes, c and d are new, which makes
              // 3 rows.
              as<AppListModel>(m)->setApps({app("b"), app("c"), app("d")});
          },
          2, 3}},
        {"apps, next page",
         {[](QObject *o) { return new AppListModel(o); },
          [](QAbstractItemModel *m) {
              as<AppListModel>(m)->setApps({app("a"), app("b")});
          },
          [](QAbstractItemModel *m) {
              // Unlike setApps, append keeps what is there: 2 + 2 rows.
              as<AppListModel>(m)->append({app("c"), app("d")});
          },
          2, 4}},
        {"installed apps",
         {[](QObject *o) { return new InstalledAppsModel(o); },
          [](QAbstractItemModel *m) {
              as<InstalledAppsModel>(m)->setApps({installed("a", false), installed("b", true)});
          },
          [](QAbstractItemModel *m) { as<InstalledAppsModel>(m)->setApps({installed("a", true)}); },
          2, 1}},
        {"downloads",
         {[](QObject *o) { return new DownloadListModel(o); },
          [](QAbstractItemModel *m) {
              auto *d = as<DownloadListModel>(m);
              d->add(QStringLiteral("a"), QStringLiteral("A"));
              d->add(QStringLiteral("b"), QStringLiteral("B"));
              // The id a is added a second time and must not make a second row, hence 2 after
              // three calls.
              d->add(QStringLiteral("a"), QStringLiteral("A"));
          },
          [](QAbstractItemModel *m) {
              auto *d = as<DownloadListModel>(m);
              // 2 rows, less a, plus c, is 2 again; removing x, which was never added, must leave
              // the count alone.
              d->remove(QStringLiteral("a"));
              d->add(QStringLiteral("c"), QStringLiteral("C"));
              d->remove(QStringLiteral("x"));
          },
          2, 2}},
        {"online messages",
         {[](QObject *o) { return new OnlineMessageModel(o); },
          [](QAbstractItemModel *m) {
              // The change sends id 2 again, so of its three messages two make rows: 2 + 2 = 4.
              as<OnlineMessageModel>(m)->replaceAll({online("1", "a"), online("2", "b")});
          },
          [](QAbstractItemModel *m) {
              // One repeated by an overlapping poll, one new and one written here.
              as<OnlineMessageModel>(m)->append(
                  {online("2", "b"), online("3", "c"), OnlineMessage::local("d")});
          },
          2, 4}},
        {"online messages beyond the kept rows",
         {[](QObject *o) { return new OnlineMessageModel(o); },
          [](QAbstractItemModel *m) {
              QList<OnlineMessage> all;
              // The last 150 of these do not fit among the kept rows, so the fill has to end at
              // kKept and leave older messages for showOlder to bring in.
              for (int n = 1; n <= OnlineMessageModel::kKept + 150; ++n)
                  all << online(QString::number(n), QStringLiteral("m"));
              as<OnlineMessageModel>(m)->replaceAll(all);
          },
          [](QAbstractItemModel *m) {
              // Scrolled up: older rows come in above; back at the newest,
              // the rows beyond the kept ones go, also as messages arrive.
              auto *model = as<OnlineMessageModel>(m);
              // Has to come before showOlder: while the model follows the newest, it holds itself
              // to the kept rows.
              model->setFollowingNewest(false);
              model->showOlder();
              model->showOlder();
              model->append({online("new", "n")});
              model->setFollowingNewest(true);
              // Sent when the model is already back at kKept rows, so the new row must push an old
              // one out. Only this final count is compared; the steps before it are checked by the
              // tester through their signals.
              model->append({OnlineMessage::local("d")});
          },
          OnlineMessageModel::kKept, OnlineMessageModel::kKept}},
        {"LAN conversation",
         {[](QObject *o) { return new ConversationModel(o); },
          [](QAbstractItemModel *m) {
              as<ConversationModel>(m)->reset({lan("1", "Bat"), lan("2", "Bat"), lan("3", "Me")});
          },
          [](QAbstractItemModel *m) {
              auto *c = as<ConversationModel>(m);
              // The file has to be in the model before setSentBytes can find its row by id. The
              // count then runs 3 + 1 - 1 - 1 = 2, leaving the messages 2 and 4.
              c->append(lan("4", "Me", true));
              c->setSentBytes(QStringLiteral("4"), 1024);
              c->dropFront(1);
              c->remove(QStringLiteral("3"));
          },
          3, 2}},
        {"contacts",
         {[](QObject *o) { return new ContactModel(o); },
          [](QAbstractItemModel *m) { as<ContactModel>(m)->update(kContacts); },
          [](QAbstractItemModel *m) { as<ContactModel>(m)->update(kContactsChanged); }, 4, 4}},
        {"contacts filtered",
         {[](QObject *o) {
              // The source is a child of the filter and the filter a child of the owner, so one
              // owner frees both. The filter is what is returned, so the tester watches its rows
              // and not those of the source.
              auto *shown = new ContactFilterModel(o);
              shown->setSourceModel(new ContactModel(shown));
              return shown;
          },
          [](QAbstractItemModel *m) {
              // Contacts go into the source; the rows reach the tester through the filter, which
              // shows all 4 while no text is set.
              as<ContactModel>(as<ContactFilterModel>(m)->sourceModel())->update(kContacts);
          },
          [](QAbstractItemModel *m) {
              auto *shown = as<ContactFilterModel>(m);
              // Set before the update, so that the source's changes pass through an active filter.
              // The capital matches the small letter in both names, and the subtitle must not
              // count: "Локал сүлжээ" has the letter too and would bring in Bat and Сараа, giving
              // 4 rows instead of 2.
              shown->setFilterText(QStringLiteral("О")); // Дорж, Болд
              as<ContactModel>(shown->sourceModel())->update(kContactsChanged);
          },
          4, 2}},
    };
}

} // namespace

class ListModelsTest : public QObject {
    Q_OBJECT

private slots:
    // A data row carries just an index; fillAndChange builds the table again and looks the
    // exercise up there, so exercises() must give the same order at each call.
    void fillAndChange_data() {
        QTest::addColumn<int>("exercise");
        const auto all = exercises();
        for (int i = 0; i < all.size(); ++i)
            QTest::newRow(all.at(i).first) << i;
    }

    void fillAndChange() {
        QFETCH(int, exercise);
        const Exercise e = exercises().at(exercise).second;
        // Declared before the tester, so it is destroyed after it: the tester lets go of the model
        // before the owner deletes it.
        QObject owner;
        QAbstractItemModel *model = e.make(&owner);
        QAbstractItemModelTester tester(model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        e.fill(model);
        QCOMPARE(model->rowCount(), e.rowsAfterFill);
        e.change(model);
        QCOMPARE(model->rowCount(), e.rowsAfterChange);
    }

    // A refresh of the contacts goes row by row and ends in the order given;
    // one that changes nothing says nothing, so a view keeps its place.
    void contactsUpdateRowByRow() {
        ContactModel model;
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        // These two spies stay on for the whole test and are read in its last line: no update on
        // the way may fall back on a reset or a layout change.
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QSignalSpy layouts(&model, &QAbstractItemModel::layoutChanged);
        QVERIFY(model.update(kContacts));
        QVERIFY(model.update(kContactsChanged));
        QCOMPARE(keys(&model), (QStringList{"lan:Bat", "lan:Сараа", "online:Болд", "online:Дорж"}));
        // keys() does not show the unread count, so Bat's change of data is checked here.
        QCOMPARE(model.index(0).data(ContactModel::UnreadRole).toInt(), 2);

        // Reversed: every row moves.
        QList<ContactEntry> reversed(kContactsChanged.rbegin(), kContactsChanged.rend());
        QVERIFY(model.update(reversed));
        QCOMPARE(keys(&model), (QStringList{"online:Дорж", "online:Болд", "lan:Сараа", "lan:Bat"}));

        // Created only now, so that the signals of the three updates above are not counted.
        QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy inserts(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removals(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy moves(&model, &QAbstractItemModel::rowsMoved);
        QVERIFY(!model.update(reversed));
        QCOMPARE(changes.size() + inserts.size() + removals.size() + moves.size(), 0);

        // A friend listed twice keeps two rows; emptied, then filled in one go.
        QVERIFY(model.update({contact("online", "1", "Дорж"), contact("online", "1", "Дорж")}));
        // Both entries have the key "online\n1", so rows must not be merged by key.
        QCOMPARE(model.rowCount(), 2);
        QVERIFY(model.update({}));
        QCOMPARE(model.rowCount(), 0);
        // The update with the repeated friend has inserted rows as well; without this the count
        // below would include them.
        inserts.clear();
        QVERIFY(model.update(kContacts));
        // Four contacts into an empty model are announced as one range, not as four single rows.
        QCOMPARE(inserts.size(), 1);
        QCOMPARE(resets.size() + layouts.size(), 0);
    }
};

QTEST_GUILESS_MAIN(ListModelsTest)
#include "ListModelsTest.moc"
