// dovrek-test-installer: a real, tiny installer for the development backend.
//
// One program plays three parts, chosen by its own file name:
//   installer (any other name):  /SILENT /NORESTART /DIR=<path>
//       creates <path> with app.exe and uninstall.exe (copies of itself)
//   app.exe:        prints what it is and exits 0
//   uninstall.exe:  /SILENT removes the folder it was installed into
// The server appends a trailer naming the app and version to each copy it
// hands out; the copies carry it along, so app.exe knows what it is.
// With DOVREK_INSTALLER_LOG set, every part appends one line to that file,
// so tests can see what ran.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string lower(std::string s) {
    for (char &c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

fs::path selfPath() {
    std::error_code ec;
    const fs::path p = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : p;
}

// key=value lines between the last payload marker and the end marker, which
// must close the file.
std::map<std::string, std::string> readPayload(const fs::path &self) {
    std::map<std::string, std::string> out;
    std::ifstream in(self, std::ios::binary);
    if (!in)
        return out;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    const std::streamoff tail = std::min<std::streamoff>(size, 16 * 1024);
    std::string bytes(size_t(tail), '\0');
    in.seekg(size - tail);
    in.read(bytes.data(), tail);
    const std::string end = "--END--\n";
    if (bytes.size() < end.size() || bytes.compare(bytes.size() - end.size(), end.size(), end) != 0)
        return out;
    const std::string marker = std::string("\n--DOVREK-") + "PAYLOAD--\n";
    const size_t start = bytes.rfind(marker);
    if (start == std::string::npos)
        return out;
    size_t pos = start + marker.size();
    const size_t stop = bytes.size() - end.size();
    while (pos < stop) {
        const size_t eol = bytes.find('\n', pos);
        if (eol == std::string::npos || eol > stop)
            break;
        const std::string line = bytes.substr(pos, eol - pos);
        const size_t eq = line.find('=');
        if (eq != std::string::npos)
            out[line.substr(0, eq)] = line.substr(eq + 1);
        pos = eol + 1;
    }
    return out;
}

void log(const std::string &line) {
    if (const char *path = std::getenv("DOVREK_INSTALLER_LOG"); path && *path) {
        std::ofstream out(path, std::ios::app);
        out << line << '\n';
    }
}

// Copies through a temporary name and renames, so a running app.exe is
// replaced rather than overwritten.
void copyExecutable(const fs::path &from, const fs::path &to) {
    const fs::path tmp = to.string() + ".tmp";
    fs::copy_file(from, tmp, fs::copy_options::overwrite_existing);
    fs::permissions(tmp, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec);
    fs::rename(tmp, to);
}

fs::path defaultDir(const std::map<std::string, std::string> &payload) {
    const char *data = std::getenv("XDG_DATA_HOME");
    const char *home = std::getenv("HOME");
    const fs::path base =
        data && *data ? fs::path(data) : fs::path(home ? home : "/tmp") / ".local" / "share";
    const auto slug = payload.find("slug");
    return base / "dovrek-test-installs" /
           (slug == payload.end() ? std::string("app") : slug->second);
}

int install(const fs::path &self, const std::vector<std::string> &args,
            const std::map<std::string, std::string> &payload) {
    bool silent = false;
    fs::path dir;
    for (const std::string &arg : args) {
        const std::string key = lower(arg);
        if (key == "/silent" || key == "/verysilent")
            silent = true;
        else if (key == "/norestart")
            continue;
        else if (key.rfind("/dir=", 0) == 0)
            dir = arg.substr(5);
        else {
            std::cerr << "installer: unknown argument " << arg << '\n';
            return 2;
        }
    }
    if (dir.empty())
        dir = defaultDir(payload);
    const std::string name = payload.count("name") ? payload.at("name") : "Test app";
    const std::string version = payload.count("version") ? payload.at("version") : "0";
    try {
        fs::create_directories(dir);
        copyExecutable(self, dir / "app.exe");
        copyExecutable(self, dir / "uninstall.exe");
    } catch (const fs::filesystem_error &e) {
        std::cerr << "installer: " << e.what() << '\n';
        log("install-failed " + dir.string());
        return 1;
    }
    log("install " + (payload.count("slug") ? payload.at("slug") : std::string("app")) + " " +
        version + " " + dir.string());
    if (!silent)
        std::cout << name << ' ' << version << " installed in " << dir.string() << '\n';
    return 0;
}

int uninstall(const fs::path &self, const std::vector<std::string> &args) {
    const fs::path dir = self.parent_path();
    // Only a folder this installer made: it holds app.exe beside us.
    if (dir.empty() || dir == dir.root_path() || !fs::exists(dir / "app.exe")) {
        std::cerr << "uninstall: " << dir.string() << " is not an install folder\n";
        return 1;
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
    if (ec) {
        std::cerr << "uninstall: " << ec.message() << '\n';
        return 1;
    }
    log("uninstall " + dir.string());
    const bool silent = !args.empty() && lower(args.front()) == "/silent";
    if (!silent)
        std::cout << "Removed " << dir.string() << '\n';
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    const fs::path self = selfPath();
    if (self.empty()) {
        std::cerr << "installer: cannot find its own program file\n";
        return 1;
    }
    const std::vector<std::string> args(argv + 1, argv + argc);
    const auto payload = readPayload(self);
    const std::string role = lower(self.filename().string());
    if (role == "uninstall.exe")
        return uninstall(self, args);
    if (role == "app.exe") {
        const std::string name = payload.count("name") ? payload.at("name") : "Test app";
        const std::string version = payload.count("version") ? payload.at("version") : "0";
        std::cout << name << ' ' << version << " is running from " << self.parent_path().string()
                  << '\n';
        log("run " + (payload.count("slug") ? payload.at("slug") : std::string("app")) + " " +
            version + " " + self.parent_path().string());
        return 0;
    }
    return install(self, args, payload);
}
