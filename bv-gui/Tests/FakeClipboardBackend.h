#pragma once

// A clipboard backend for tests: holds its text in memory, can refuse a number of open attempts (a
// clipboard that another process holds) or refuse emptying, and counts what it was asked to do.

#include "bv/gui/base/Clipboard.h"
#include "bv/gui/base/ClipboardBackend.h"

#include <memory>
#include <optional>
#include <string>

namespace bv::test
{
class FakeClipboardBackend : public bv::gui::base::ClipboardBackend
{
public:
    bool tryOpen(void*) override
    {
        ++openAttempts;
        if (refusedOpens > 0)
        {
            --refusedOpens;
            return false;
        }
        isOpen = true;
        return true;
    }

    void close() override
    {
        ++closes;
        isOpen = false;
    }

    bool empty() override
    {
        if (!isOpen || refusesEmpty)
            return false;
        contents.reset();
        return true;
    }

    std::optional<std::string> readText() override { return isOpen ? contents : std::nullopt; }

    bool writeText(const std::string& utf8) override
    {
        if (!isOpen)
            return false;
        contents = utf8;
        ++writes;
        return true;
    }

    std::optional<std::string> contents;
    int refusedOpens = 0;
    bool refusesEmpty = false;
    bool isOpen = false;
    int openAttempts = 0;
    int closes = 0;
    int writes = 0;
};

// Puts a fake in place of the system clipboard for the lifetime of the object.
class ScopedFakeClipboard
{
public:
    ScopedFakeClipboard() : fake(std::make_shared<FakeClipboardBackend>())
    {
        bv::gui::base::Clipboard::setBackend(fake);
    }
    ~ScopedFakeClipboard() { bv::gui::base::Clipboard::setBackend(nullptr); }

    FakeClipboardBackend& operator*() const { return *fake; }
    FakeClipboardBackend* operator->() const { return fake.get(); }

private:
    std::shared_ptr<FakeClipboardBackend> fake;
};
} // namespace bv::test
