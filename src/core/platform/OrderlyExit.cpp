#include "OrderlyExit.h"

#include <QCoroTimer>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QList>

#include <optional>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <QCoreApplication>
#include <csignal>
#include <sys/types.h>
#endif

namespace dovrek::OrderlyExit {

namespace {

constexpr std::chrono::milliseconds kPoll{50};

int g_pendingWrites = 0;

#ifdef Q_OS_WIN

// A handle held from the start keeps the process id from being given to another process.
struct Child {
    HANDLE handle;
    DWORD pid;
};

bool running(const Child &child) {
    return WaitForSingleObject(child.handle, 0) == WAIT_TIMEOUT;
}

BOOL CALLBACK closeWindowOf(HWND window, LPARAM pid) {
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == DWORD(pid))
        PostMessageW(window, WM_CLOSE, 0, 0);
    return TRUE;
}

void askToClose(const Child &child) {
    EnumWindows(closeWindowOf, LPARAM(child.pid));
}

std::optional<Child> adopt(qint64 pid) {
    HANDLE handle = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, DWORD(pid));
    if (!handle)
        return std::nullopt;
    return Child{handle, DWORD(pid)};
}

#else

struct Child {
    pid_t pid;
};

// A detached child is not ours to reap: once it has ended, its id may be reused, so a signal
// goes only to a process that still runs this program.
bool running(const Child &child) {
    return QFileInfo(QStringLiteral("/proc/%1/exe").arg(child.pid)).canonicalFilePath() ==
           QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
}

void askToClose(const Child &child) {
    ::kill(child.pid, SIGTERM);
}

std::optional<Child> adopt(qint64 pid) {
    return Child{pid_t(pid)};
}

#endif

QList<Child> &children() {
    static QList<Child> list;
    return list;
}

} // namespace

void addChildProcess(qint64 pid) {
    if (const auto child = adopt(pid))
        children().append(*child);
}

PendingWrite::PendingWrite() {
    ++g_pendingWrites;
}

PendingWrite::~PendingWrite() {
    --g_pendingWrites;
}

int pendingWrites() {
    return g_pendingWrites;
}

QCoro::Task<> prepare(std::chrono::milliseconds deadline) {
    const QDeadlineTimer until(deadline);
    for (const Child &child : children())
        if (running(child))
            askToClose(child);
    const auto busy = [] {
        if (g_pendingWrites > 0)
            return true;
        for (const Child &child : children())
            if (running(child))
                return true;
        return false;
    };
    while (busy() && !until.hasExpired())
        co_await QCoro::sleepFor(kPoll);
}

} // namespace dovrek::OrderlyExit
