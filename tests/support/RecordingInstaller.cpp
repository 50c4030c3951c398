// A tiny installer for install tests. Every start appends one line to the
// file named by DOVREK_TEST_INSTALLER_LOG: a JSON array of its own full path
// and its arguments. Named uninstall.exe it removes the folder it
// lives in; named app.exe it only logs; under any other name it installs: it
// creates the folder given by "/DIR=" with app.exe and uninstall.exe, copies
// of itself.
//
// Installers and uninstallers run for DOVREK_TEST_INSTALLER_HOLD_MS
// milliseconds; one that starts while another runs appends "overlap" to the
// log. DOVREK_TEST_INSTALLER_EXIT makes an installer end with that code
// after logging, without installing.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string jsonString(const std::string &s) {
    std::string out = "\"";
    for (const char c : s) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

void logStart(const fs::path &self, const std::vector<std::string> &args) {
    const char *log = std::getenv("DOVREK_TEST_INSTALLER_LOG");
    if (!log || !*log)
        return;
    std::string line = "[" + jsonString(self.string());
    for (const std::string &arg : args)
        line += "," + jsonString(arg);
    std::ofstream(log, std::ios::app) << line << "]\n";
}

// Marks the run in "<log>.running" for the time it is held; a run that finds
// the mark of another one notes the overlap.
class Run {
public:
    Run() {
        const char *log = std::getenv("DOVREK_TEST_INSTALLER_LOG");
        const char *hold = std::getenv("DOVREK_TEST_INSTALLER_HOLD_MS");
        if (!log || !*log || !hold || !*hold)
            return;
        m_log = log;
        m_mark = m_log + ".running";
        const int fd = ::open(m_mark.c_str(), O_CREAT | O_EXCL | O_WRONLY, 0600);
        if (fd < 0)
            std::ofstream(m_log, std::ios::app) << "overlap\n";
        else
            ::close(fd);
        m_owner = fd >= 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(hold)));
    }
    ~Run() {
        if (m_owner)
            ::unlink(m_mark.c_str());
    }

private:
    std::string m_log;
    std::string m_mark;
    bool m_owner = false;
};

} // namespace

int main(int argc, char **argv) {
    const fs::path self = fs::read_symlink("/proc/self/exe");
    const std::vector<std::string> args(argv + 1, argv + argc);
    logStart(self, args);

    const std::string role = self.filename().string();
    if (role == "app.exe")
        return 0;
    const Run run;
    if (const char *code = std::getenv("DOVREK_TEST_INSTALLER_EXIT"); code && *code)
        return std::atoi(code);
    if (role == "uninstall.exe") {
        std::error_code ec;
        fs::remove_all(self.parent_path(), ec);
        return ec ? 1 : 0;
    }
    for (const std::string &arg : args) {
        if (arg.rfind("/DIR=", 0) != 0)
            continue;
        const fs::path dir = arg.substr(5);
        fs::create_directories(dir);
        for (const char *name : {"app.exe", "uninstall.exe"})
            fs::copy_file(self, dir / name, fs::copy_options::overwrite_existing);
        return 0;
    }
    return 2;
}
