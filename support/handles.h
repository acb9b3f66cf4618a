// Owners for the handles and platform-allocated memory the helpers close:
// each closes what it holds exactly once, through the seam, on every way out
// of the scope that owns it.
//
//   win::RegOpenKeyExW(root, path, 0, KEY_READ, key.put());   // out parameter
//   if (key) use(key.get());                                   // closed when key goes
#pragma once

#include <utility>

#include "win/win.h"

// One owned handle; Traits names the handle type, its empty value and its close.
template <typename Traits>
class UniqueHandle {
public:
    using Handle = typename Traits::Handle;

    UniqueHandle() = default;
    explicit UniqueHandle(Handle handle) : handle_(handle) {}
    ~UniqueHandle() { reset(); }

    UniqueHandle(UniqueHandle&& other) noexcept : handle_(other.release()) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;

    Handle get() const { return handle_; }
    explicit operator bool() const { return handle_ != Traits::empty(); }

    // Gives up ownership without closing.
    Handle release() {
        Handle handle = handle_;
        handle_ = Traits::empty();
        return handle;
    }
    // Closes what is held (if anything) and holds `handle` instead.
    void reset(Handle handle = Traits::empty()) {
        Handle old = handle_;
        handle_ = handle;
        if (old != Traits::empty()) Traits::close(old);
    }
    // For a call that hands out a handle through a pointer: closes what is
    // held and answers where the new handle goes.
    Handle* put() {
        reset();
        return &handle_;
    }

private:
    Handle handle_ = Traits::empty();
};

namespace handle_traits {

struct RegKey {
    using Handle = HKEY;
    static Handle empty() { return nullptr; }
    static void close(Handle key) { win::RegCloseKey(key); }
};

struct Msi {
    using Handle = MSIHANDLE;
    static Handle empty() { return 0; }
    static void close(Handle handle) { win::MsiCloseHandle(handle); }
};

struct FindSearch {
    using Handle = HANDLE;
    static Handle empty() { return INVALID_HANDLE_VALUE; }
    static void close(Handle search) { win::FindClose(search); }
};

struct Kernel {
    using Handle = HANDLE;
    static Handle empty() { return nullptr; }
    static void close(Handle handle) { win::CloseHandle(handle); }
};

struct NetBuffer {
    using Handle = BYTE*;
    static Handle empty() { return nullptr; }
    static void close(Handle buffer) { win::NetApiBufferFree(buffer); }
};

struct RpcString {
    using Handle = char16_t*;
    static Handle empty() { return nullptr; }
    static void close(Handle text) { win::RpcStringFreeW(&text); }
};

struct LsaPolicy {
    using Handle = LSA_HANDLE;
    static Handle empty() { return nullptr; }
    static void close(Handle policy) { win::LsaClose(policy); }
};

struct CrtStream {
    using Handle = win::CrtFile*;
    static Handle empty() { return nullptr; }
    static void close(Handle file) { win::fclose(file); }
};

struct AutomationString {
    using Handle = char16_t*;
    static Handle empty() { return nullptr; }
    static void close(Handle text) { win::SysFreeString(text); }
};

}  // namespace handle_traits

// An open registry key (not one of the predefined roots).
using RegKeyHandle = UniqueHandle<handle_traits::RegKey>;
// An installer handle: record, view, database.
using MsiHandle = UniqueHandle<handle_traits::Msi>;
// A search from FindFirstFileW.
using FindHandle = UniqueHandle<handle_traits::FindSearch>;
// A process or thread handle.
using KernelHandle = UniqueHandle<handle_traits::Kernel>;
// A buffer that a network management call handed out.
using NetBufferHandle = UniqueHandle<handle_traits::NetBuffer>;
// A string that the RPC runtime allocated.
using RpcStringHandle = UniqueHandle<handle_traits::RpcString>;
// A policy handle of the local security authority.
using LsaPolicyHandle = UniqueHandle<handle_traits::LsaPolicy>;
// A C runtime file stream; where the close's result matters, release() it
// into fclose.
using CrtStreamHandle = UniqueHandle<handle_traits::CrtStream>;
// A string of the OLE automation allocator (SysAllocString).
using AutomationStringHandle = UniqueHandle<handle_traits::AutomationString>;

// The process and thread handles that CreateProcessW hands out.
class ProcessHandles {
public:
    ProcessHandles() = default;
    ~ProcessHandles() { reset(); }
    ProcessHandles(ProcessHandles&& other) noexcept : info_(std::exchange(other.info_, PROCESS_INFORMATION{})) {}
    ProcessHandles& operator=(ProcessHandles&& other) noexcept {
        if (this != &other) {
            reset();
            info_ = std::exchange(other.info_, PROCESS_INFORMATION{});
        }
        return *this;
    }
    ProcessHandles(const ProcessHandles&) = delete;
    ProcessHandles& operator=(const ProcessHandles&) = delete;

    const PROCESS_INFORMATION& get() const { return info_; }
    // Where CreateProcessW writes; the handles already held are closed first.
    PROCESS_INFORMATION* put() {
        reset();
        return &info_;
    }
    void reset() {
        if (info_.hThread != nullptr) win::CloseHandle(info_.hThread);
        if (info_.hProcess != nullptr) win::CloseHandle(info_.hProcess);
        info_ = PROCESS_INFORMATION{};
    }

private:
    PROCESS_INFORMATION info_{};
};
