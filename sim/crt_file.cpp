// Simulated C runtime file streams on top of the simulated file system.
#include "sim/crt_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>

#include "sim/codepage.h"
#include "sim/state/codepage.h"
#include "sim/core.h"
#include "sim/state/files.h"
#include "win/win.h"

namespace win {
struct CrtFile {
    std::shared_ptr<std::string> content;  // the file's bytes
    bool text = true;
    bool reading = false;
    std::string readable;  // what reads deliver, translated in text mode
    std::size_t next = 0;
    bool failed = false;
};
}  // namespace win

namespace sim {
namespace {

const detail::SimulatedFunctions simulated{"fopen", "fread", "fwrite", "fclose", "_waccess"};

struct CrtState {
    std::map<win::CrtFile*, std::unique_ptr<win::CrtFile>> streams;
    int error = 0;
};

CrtState& crt() {
    static CrtState st;
    return st;
}
detail::ResetHook resetHook([] { crt() = CrtState{}; });

int fail(int error) {
    crt().error = error;
    return -1;
}

// The errno that the C runtime derives from a file system error.
int errnoOf(LONG status) {
    switch (status) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_FILENAME_EXCED_RANGE:
        case ERROR_BAD_PATHNAME: return ENOENT;
        case ERROR_INVALID_NAME:
        case ERROR_INVALID_PARAMETER: return EINVAL;
        default: return EACCES;
    }
}

// What text mode delivers of the bytes on disk: CR LF as LF, a lone CR as
// it is, nothing from the first Ctrl-Z on.
std::string textRead(const std::string& bytes) {
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        char c = bytes[i];
        if (c == '\x1a') break;
        if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
        out += c;
    }
    return out;
}

std::string textWrite(const char* bytes, std::size_t size) {
    std::string out;
    for (std::size_t i = 0; i < size; ++i) {
        if (bytes[i] == '\n') out += '\r';
        out += bytes[i];
    }
    return out;
}

bool live(win::CrtFile* file) { return file && crt().streams.count(file); }

}  // namespace

std::size_t openCrtStreams() { return crt().streams.size(); }

}  // namespace sim

namespace win {

int crtErrno() { return sim::crt().error; }

int _waccess(const char16_t* path, int mode) {
    if (auto f = sim::detail::enter("_waccess", path)) return sim::fail(static_cast<int>(*f));
    if (!path || (mode & ~6)) return sim::fail(EINVAL);
    DWORD attributes = GetFileAttributesW(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) return sim::fail(ENOENT);
    if ((mode & 2) && (attributes & FILE_ATTRIBUTE_READONLY) && !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return sim::fail(EACCES);
    return 0;
}

CrtFile* fopen(const char* path, const char* mode) {
    const std::u16string wide = path ? sim::detail::ansiToWide(path) : std::u16string();
    if (auto f = sim::detail::enter("fopen", wide.c_str())) {
        sim::fail(static_cast<int>(*f));
        return nullptr;
    }
    if (!path || !mode) {
        sim::fail(EINVAL);
        return nullptr;
    }
    auto stream = std::make_unique<CrtFile>();
    char kind = mode[0];
    if (kind != 'r' && kind != 'w' && kind != 'a') {
        sim::fail(EINVAL);
        return nullptr;
    }
    bool plus = false;
    for (const char* m = mode + 1; *m; ++m) {
        if (*m == 'b') stream->text = false;
        else if (*m == 't') stream->text = true;
        else if (*m == '+') plus = true;
        else {
            sim::fail(EINVAL);
            return nullptr;
        }
    }
    if (plus) {  // read and write on one stream is not simulated
        sim::fail(EINVAL);
        return nullptr;
    }
    stream->reading = kind == 'r';

    LONG status = sim::detail::crtOpenFile(wide.c_str(), kind, stream->content);
    if (status != ERROR_SUCCESS) {
        sim::fail(sim::errnoOf(status));
        return nullptr;
    }
    if (stream->reading) stream->readable = stream->text ? sim::textRead(*stream->content) : *stream->content;
    CrtFile* handle = stream.get();
    sim::crt().streams[handle] = std::move(stream);
    return handle;
}

std::size_t fread(void* buffer, std::size_t size, std::size_t count, CrtFile* file) {
    if (auto f = sim::detail::enter("fread")) {
        sim::fail(static_cast<int>(*f));
        if (sim::live(file)) file->failed = true;
        return 0;
    }
    if (!sim::live(file) || !buffer || !file->reading) {
        if (sim::live(file)) file->failed = true;
        sim::fail(sim::live(file) ? EBADF : EINVAL);
        return 0;
    }
    if (size == 0 || count == 0) return 0;
    std::size_t items = std::min(count, (file->readable.size() - file->next) / size);
    std::memcpy(buffer, file->readable.data() + file->next, items * size);
    file->next += items * size;
    return items;
}

std::size_t fwrite(const void* buffer, std::size_t size, std::size_t count, CrtFile* file) {
    auto fault = sim::detail::enter("fwrite");
    if (!sim::live(file) || !buffer || file->reading) {
        if (sim::live(file)) file->failed = true;
        sim::fail(sim::live(file) ? EBADF : EINVAL);
        return 0;
    }
    if (size == 0 || count == 0) return 0;
    std::size_t items = fault ? count / 2 : count;
    const char* bytes = static_cast<const char*>(buffer);
    const std::size_t length = items * size;
    *file->content += file->text ? sim::textWrite(bytes, length) : std::string(bytes, length);
    if (fault) {
        sim::fail(static_cast<int>(*fault));
        file->failed = true;
    }
    return items;
}

int fclose(CrtFile* file) {
    auto fault = sim::detail::enter("fclose");
    if (!sim::live(file)) return sim::fail(EINVAL);
    sim::crt().streams.erase(file);
    if (fault) return sim::fail(static_cast<int>(*fault));
    return 0;
}

int ferror(CrtFile* file) { return sim::live(file) && file->failed ? 1 : 0; }

}  // namespace win
