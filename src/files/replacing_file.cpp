// Writing a file through a temporary beside it, so a failure never truncates the old one.
#include "files/replacing_file.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace ondrel {

ReplacingTextFile::ReplacingTextFile(std::string command, std::string target)
    : command_(std::move(command)), target_(std::move(target)) {}

ReplacingTextFile::~ReplacingTextFile() { discard(); }

Verdict ReplacingTextFile::failure(const char* what, int error) const {
    return failure(what, std::generic_category().message(error));
}

Verdict ReplacingTextFile::failure(const char* what, const std::string& reason) const {
    return refuse(command_ + ": cannot " + what + " \"" + target_ + "\": " + reason + ".");
}

Verdict ReplacingTextFile::open() {
    if (target_.empty()) return failure("create", ENOENT);
    // Exclusive creation picks a name that nobody else is using.
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary_ = target_ + ".tmp" + std::to_string(attempt);
        errno = 0;
        file_ = std::fopen(temporary_.c_str(), "wbx");
        if (file_) return std::nullopt;
        if (errno != EEXIST) break;
    }
    const int error = errno != 0 ? errno : EEXIST;
    temporary_.clear();
    return failure("create", error);
}

void ReplacingTextFile::writeLine(const std::string& line) {
    if (!file_ || writeError_ != 0) return;
    errno = 0;
    if (std::fwrite(line.data(), 1, line.size(), file_) != line.size() ||
        std::fwrite("\r\n", 1, 2, file_) != 2)
        writeError_ = errno != 0 ? errno : EIO;
}

Verdict ReplacingTextFile::commit() {
    if (!file_) return failure("write", EBADF);
    errno = 0;
    if (writeError_ == 0 && std::fflush(file_) != 0) writeError_ = errno != 0 ? errno : EIO;
    errno = 0;
    const int closed = std::fclose(file_);
    file_ = nullptr;
    if (writeError_ == 0 && closed != 0) writeError_ = errno != 0 ? errno : EIO;
    if (writeError_ != 0) {
        discard();
        return failure("write", writeError_);
    }
    std::error_code ec;
    std::filesystem::rename(temporary_, target_, ec);
    if (ec) {
        discard();
        return failure("replace", ec.message());
    }
    temporary_.clear();
    return std::nullopt;
}

void ReplacingTextFile::discard() {
    if (file_) {
        std::fclose(file_);
        file_ = nullptr;
    }
    if (!temporary_.empty()) {
        std::error_code ignored;
        std::filesystem::remove(temporary_, ignored);
        temporary_.clear();
    }
}

}  // namespace ondrel
