// The reference file that carries the Linux processor's results to the
// Windows run: what is recorded replays exactly, and nothing is ever made up
// for a result that was not recorded.

#include "ReferenceStore.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace
{
using HostTest::ReferenceStore;

/** A name made from an object's address: the digest of the address's
    bytes (not of the object's, which are not yet made when it is named). */
std::string nameFor (const void* address)
{
    return "quillanthorpe-reference-" + ReferenceStore::digest (&address, sizeof (address));
}

struct TemporaryFile
{
    std::filesystem::path path = std::filesystem::temp_directory_path() / nameFor (this);
    TemporaryFile() { std::filesystem::remove (path); }
    ~TemporaryFile() { std::filesystem::remove (path); }
};

const std::vector<std::uint8_t> first { 1, 2, 3, 0, 255 }, second { 9 };

/** Records `first` under "a", an empty result under "empty" and `second`
    under "b", asking for "a" twice. */
void recordSome (const std::string& path)
{
    ReferenceStore store (path, "");
    EXPECT_EQ (store.result ("a",
                             []
                             {
        return first;
    }),
               first);
    EXPECT_EQ (store.result ("empty",
                             []
                             {
        return std::vector<std::uint8_t> {};
    }),
               std::vector<std::uint8_t> {});
    EXPECT_EQ (store.result ("b",
                             []
                             {
        return second;
    }),
               second);
    EXPECT_EQ (store.result ("a",
                             []
                             {
        return first;
    }),
               first);
}

template <typename Function>
std::string errorOf (Function&& f)
{
    try
    {
        f();
    }
    catch (const std::exception& e)
    {
        return e.what();
    }

    return "no error";
}
} // namespace

TEST (ReferenceStore, ReplaysWhatWasRecordedWithoutComputing)
{
    TemporaryFile file;
    recordSome (file.path.string());

    ReferenceStore replay ("", file.path.string());
    const auto mustNotRun = []() -> std::vector<std::uint8_t>
    {
        throw std::logic_error ("computed during a replay");
    };
    EXPECT_EQ (replay.result ("a", mustNotRun), first);
    EXPECT_EQ (replay.result ("b", mustNotRun), second);
    EXPECT_EQ (replay.result ("empty", mustNotRun), std::vector<std::uint8_t> {});
}

TEST (ReferenceStore, MissingKeyIsAnErrorNamingTheKey)
{
    TemporaryFile file;
    recordSome (file.path.string());

    ReferenceStore replay ("", file.path.string());
    const auto message = errorOf (
        [&]
        {
        replay.result ("c",
                       []
                       {
            return first;
        });
    });
    EXPECT_NE (message.find ("holds no result for: c"), std::string::npos) << message;
}

TEST (ReferenceStore, DamagedOrContradictoryFilesAreErrors)
{
    TemporaryFile file;
    recordSome (file.path.string());
    std::string bytes;
    {
        std::ifstream in (file.path, std::ios::binary);
        bytes.assign (std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>());
    }

    const auto rewritten = [&file] (const std::string& content)
    {
        std::ofstream out (file.path, std::ios::binary | std::ios::trunc);
        out << content;
    };

    const struct
    {
        const char* what;
        std::string content;
        const char* error;
    } cases[] {
        { "cut inside the last result", bytes.substr (0, bytes.size() - 1), "cut short" },
        { "cut inside a length", bytes.substr (0, 6), "cut short" },
        { "not a record", "XREF" + bytes, "has no record" },
        // The same key recorded a second time with another result: one of the
        // runs that wrote it was not deterministic.
        { "two results for one key", bytes + bytes.substr (0, 17) + "\x07" + bytes.substr (18),
          "two different results" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        rewritten (c.content);
        const auto message = errorOf (
            [&]
            {
            ReferenceStore replay ("", file.path.string());
        });
        EXPECT_NE (message.find (c.error), std::string::npos) << message;
    }

    EXPECT_NE (errorOf (
                   [&]
                   {
        ReferenceStore store (file.path.string(), file.path.string());
    }),
               "no error")
        << "recording and replaying at once";
    std::filesystem::remove (file.path);
    EXPECT_NE (errorOf (
                   [&]
                   {
        ReferenceStore replay ("", file.path.string());
    }).find ("cannot open"),
               std::string::npos);
}
