#pragma once

#include <dlfcn.h>

#include <string>
#include <utility>

namespace turnstile_test {

// A dlopen handle that is closed when it goes out of scope.
class LibraryHandle {
public:
    LibraryHandle() = default;
    LibraryHandle(const char* path, int flags) : handle_(dlopen(path, flags))
    {
        if (handle_ == nullptr) {
            const char* why = dlerror();
            error_ = why != nullptr ? why : path;
        }
    }
    ~LibraryHandle() { close(); }
    LibraryHandle(LibraryHandle&& other) noexcept
        : handle_(std::exchange(other.handle_, nullptr)), error_(std::move(other.error_))
    {
    }
    LibraryHandle& operator=(LibraryHandle&& other) noexcept
    {
        if (this != &other) {
            close();
            handle_ = std::exchange(other.handle_, nullptr);
            error_ = std::move(other.error_);
        }
        return *this;
    }

    explicit operator bool() const { return handle_ != nullptr; }
    const std::string& error() const { return error_; }
    void* symbol(const char* name) const { return dlsym(handle_, name); }

    // Closes now; returns dlclose's result (0 on success).
    int close() { return handle_ != nullptr ? dlclose(std::exchange(handle_, nullptr)) : 0; }

private:
    void* handle_ = nullptr;
    std::string error_;
};

// Whether `path` is currently loaded in this process.
inline bool is_loaded(const char* path)
{
    LibraryHandle probe(path, RTLD_LAZY | RTLD_NOLOAD);
    return static_cast<bool>(probe);
}

} // namespace turnstile_test

// Looks a function up by its own name and gives it the type of its declaration.
#define TURNSTILE_TEST_SYMBOL(library, name)                                                       \
    reinterpret_cast<decltype(&::name)>((library).symbol(#name))
