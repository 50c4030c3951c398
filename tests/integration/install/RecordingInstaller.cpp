// A tiny installer for install tests. Every start appends one line to the
// file named by DOVREK_TEST_INSTALLER_LOG: a JSON array of its own full path
// and its arguments. Named uninstall.exe it removes the folder it
// lives in; named app.exe it only logs; under any other name it installs: it
// creates the folder given by "/DIR=" with app.exe and uninstall.exe, copies
// of itself.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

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

} // namespace

int main(int argc, char **argv) {
    const fs::path self = fs::read_symlink("/proc/self/exe");
    const std::vector<std::string> args(argv + 1, argv + argc);
    logStart(self, args);

    const std::string role = self.filename().string();
    if (role == "uninstall.exe") {
        std::error_code ec;
        fs::remove_all(self.parent_path(), ec);
        return ec ? 1 : 0;
    }
    if (role == "app.exe")
        return 0;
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
