/*
 * Exercises read_file's size limit and error mapping, and the validation entry points that read a
 * file first. A fixture gives each test its own temporary folder, and regular files, /dev/zero,
 * FIFOs and signals cover the ways a read can end: at the limit, at end of input, on a system
 * error or on an interrupted call, where a StopOnSignal callback decides whether to retry. The
 * last tests build a page tree whose walk doubles at each level. They check that it ends in an
 * error value, through the object-count limit or, with no limits, as an out-of-memory error
 * returned under an address-space cap in a forked child.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "karvel/engine/validation.hpp"
#include "pdf_builder.hpp"

namespace karvel {
namespace {

namespace fs = std::filesystem;

// A private folder for the test's files, removed afterwards.
class ReadFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name make the folder unique per run and per test, so
        // parallel test binaries do not share or delete each other's files.
        dir_ = fs::temp_directory_path() /
               ("karvel_read_file_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path write(const std::string& name, const std::string& content) {
        const fs::path path = dir_ / name;
        // The temporary stream flushes and closes at the end of this statement, so the file is
        // complete before the path is handed back.
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }

    fs::path dir_;
};

// Starts from the default limits and changes only the input size, so no other limit can be what
// refuses a case.
SafetyLimits input_limit(std::uint64_t bytes) {
    SafetyLimits limits;
    limits.max_input_size = bytes;
    return limits;
}

std::string pattern(std::size_t size) {
    std::string text(size, '\0');
    // The bytes vary and include zero, so a short, truncated or NUL-stopped read cannot match; for
    // example i = 7 gives (917 + 1) & 0xFF = 150.
    for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>((i * 131 + i / 7) & 0xFF);
    return text;
}

void expect_too_large(const Result<std::string, ValidationError>& read, std::uint64_t actual,
                      std::uint64_t limit) {
    // Fatal assertions in this helper return only from the helper; the calling test records the
    // failure and goes on to its next case.
    ASSERT_FALSE(read.has_value());
    const auto* pdf = read.error().get_if<ValidationError::Pdf>();
    ASSERT_NE(pdf, nullptr) << read.error().display();
    const auto* too_large = pdf->error.get_if<PdfError::InputTooLarge>();
    // The size error must arrive wrapped as a PDF error, yet its kind must be a safety-limit
    // failure.
    ASSERT_NE(too_large, nullptr) << read.error().display();
    EXPECT_EQ(too_large->actual, actual);
    EXPECT_EQ(too_large->limit, limit);
    EXPECT_EQ(read.error().kind(), ValidationErrorKind::SafetyLimit);
}

void expect_os_error(const Result<std::string, ValidationError>& read, int os_error) {
    ASSERT_FALSE(read.has_value());
    const auto* io = read.error().get_if<ValidationError::InputIo>();
    ASSERT_NE(io, nullptr) << read.error().display();
    EXPECT_EQ(io->os_error, os_error);
    // The display text is a fixed prefix followed by the operating-system message carried in the
    // error.
    EXPECT_EQ(read.error().display(), "could not read input: " + io->text);
}

TEST_F(ReadFileTest, ReadsUpToTheLimitAndRefusesOneByteMore) {
    struct Case {
        std::size_t size;
        std::uint64_t limit;
        bool fits;
    };
    // Sizes around the first buffer's growth, at and just past the limit.
    const Case cases[] = {
        {0, 0, true},           {1, 0, false},          {0, 100, true},
        {100, 100, true},       {101, 100, false},      {65536, 65536, true},
        {65537, 65536, false},  {300000, 300000, true}, {300000, 299999, false},
        {300000, std::uint64_t(-1), true},
    };
    // A limit of 0 admits only an empty file, and std::uint64_t(-1) is the largest value, so
    // 300000 bytes fit under it.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + " bytes, limit " + std::to_string(c.limit));
        const std::string content = pattern(c.size);
        // Each case rewrites the same file, replacing the previous content.
        const fs::path path = write("input.pdf", content);
        const auto read = read_file(path, input_limit(c.limit));
        if (c.fits) {
            ASSERT_TRUE(read.has_value()) << read.error().display();
            EXPECT_EQ(*read, content);
        } else {
            // For a regular file the reported actual size is the whole file, not the count read
            // before stopping.
            expect_too_large(read, c.size, c.limit);
        }
    }
}

// With no size to report, the actual value in the error is the count read, 100001 for a limit of
// 100000.
TEST_F(ReadFileTest, InputWithoutSizeIsCutOneBytePastTheLimit) {
    // A device reports no size and never ends: the read stops at the limit plus one.
    expect_too_large(read_file("/dev/zero", input_limit(100000)), 100001, 100000);
}

TEST_F(ReadFileTest, PipeIsReadToItsEnd) {
    const fs::path fifo = dir_ / "pipe";
    // Opening a FIFO blocks until the other end is opened, so the writer runs on its own thread
    // and is joined only after read_file returns.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // 500000 bytes is more than a default Linux pipe buffer holds, so the writer blocks until
    // read_file drains it, and the read must loop to end of input.
    const std::string content = pattern(500000);
    std::thread writer([&] { std::ofstream(fifo, std::ios::binary) << content; });
    const auto read = read_file(fifo, SafetyLimits{});
    writer.join();
    ASSERT_TRUE(read.has_value()) << read.error().display();
    EXPECT_EQ(*read, content);
}

// Installing a handler that does nothing keeps SIGUSR1 from ending the process while still
// interrupting blocking calls.
extern "C" void do_nothing_on_signal(int) {}

// Sends SIGUSR1, caught without SA_RESTART, to the calling thread until `enough` holds or a
// few seconds pass, then calls `after`.
class Signaller {
public:
    template <class Enough, class After>
    Signaller(Enough enough, After after) {
        // sa_flags stays zero, so SA_RESTART is off and a blocked open or read fails with EINTR
        // instead of resuming by itself.
        struct sigaction action {};
        action.sa_handler = do_nothing_on_signal;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGUSR1, &action, &previous_);
        // The target is the thread that constructs the Signaller, the one about to call read_file;
        // pthread_kill aims at that thread, whereas a process-wide signal could land on any
        // thread.
        thread_ = std::thread([target = ::pthread_self(), enough, after]() mutable {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            // The deadline keeps a failing check from signalling forever; after runs either way.
            while (!enough() && std::chrono::steady_clock::now() < deadline) {
                ::pthread_kill(target, SIGUSR1);
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            after();
        });
    }
    // Joining before restoring the old action means no SIGUSR1 can arrive once the previous
    // disposition, which may end the process, is back.
    ~Signaller() {
        thread_.join();
        ::sigaction(SIGUSR1, &previous_, nullptr);
    }

private:
    // The action in force before the constructor ran, put back by the destructor.
    struct sigaction previous_ {};
    std::thread thread_;
};

TEST_F(ReadFileTest, InterruptedCallsStopOnlyWhenTheCallerSaysSo) {
    const fs::path fifo = dir_ / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::atomic<int> asked{0};
    // The comma operator counts the call, then yields the answer.
    const StopOnSignal stop = [&] { return ++asked, true; };
    const StopOnSignal go_on = [&] { return ++asked, false; };
    const auto write_content = [&] { std::ofstream(fifo, std::ios::binary) << "content"; };

    {
        // Nobody writes: the open waits until the first signal, which stops it. Should it
        // wait on, a writer ends the wait, so the test fails instead of hanging.
        std::atomic<bool> returned{false};
        Signaller signaller([&] { return returned.load(); }, [&] {
            // A non-blocking open for writing fails when no reader waits and otherwise succeeds at
            // once, so this either does nothing or lets a blocked open finish, after which the
            // read sees end of input.
            const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0) ::close(writer);
        });
        const auto read = read_file(fifo, SafetyLimits{}, stop);
        returned = true;
        expect_os_error(read, EINTR);
        // One interruption and one question are enough, because the callback's true ends the read
        // at once.
        EXPECT_EQ(asked, 1);
    }
    {
        // Told to go on, the open is made again and the writer's content read.
        asked = 0;
        // The writer appears only after at least two interruptions have been retried.
        Signaller signaller([&] { return asked >= 2; }, write_content);
        const auto read = read_file(fifo, SafetyLimits{}, go_on);
        ASSERT_TRUE(read.has_value()) << read.error().display();
        EXPECT_EQ(*read, "content");
        EXPECT_GE(asked, 2);
    }
    {
        // Without a caller to ask, every interrupted call is made again.
        Signaller signaller([n = 0]() mutable { return ++n > 5; }, write_content);
        const auto read = read_file(fifo, SafetyLimits{});
        ASSERT_TRUE(read.has_value()) << read.error().display();
        EXPECT_EQ(*read, "content");
    }
}

TEST_F(ReadFileTest, OperatingSystemErrorsAreInputErrors) {
    expect_os_error(read_file(dir_ / "missing.pdf", SafetyLimits{}), ENOENT);
    expect_os_error(read_file(dir_ / "missing" / "x.pdf", SafetyLimits{}), ENOENT);
    // Opening a directory is refused with EISDIR rather than read as content.
    expect_os_error(read_file(dir_, SafetyLimits{}), EISDIR);
    // A name cut short by a NUL would be another file.
    write("input.pdf", "%PDF-1.4\n");
    // The 14-character name carries an embedded NUL; passed as a C string it would open the
    // existing input.pdf, so it must be rejected with EINVAL instead.
    expect_os_error(read_file(dir_ / std::string("input.pdf\0.txt", 14), SafetyLimits{}), EINVAL);

    const auto missing = read_file(dir_ / "missing.pdf", SafetyLimits{});
    EXPECT_EQ(missing.error().kind(), ValidationErrorKind::InputIo);
    // The text is the system message followed by the numeric code in parentheses.
    EXPECT_EQ(missing.error().get_if<ValidationError::InputIo>()->text,
              "No such file or directory (os error 2)");
}

TEST_F(ReadFileTest, FileFormsReturnTheReadingError) {
    // Both file forms read first; their errors come before any run.
    const fs::path path = write("input.pdf", "%PDF-1.4\n");
    // The file is nine bytes against a 4-byte limit, so the read fails before validation, and the
    // message shows both numbers.
    ValidationOptions options;
    options.limits = input_limit(4);

    const auto report = validate_pdf(path, options);
    ASSERT_FALSE(report.has_value());
    EXPECT_EQ(report.error().display(), "input is 9 bytes, exceeding the 4-byte limit");
    const auto verdict = is_pdf_compliant(path, options);
    ASSERT_FALSE(verdict.has_value());
    EXPECT_EQ(verdict.error().display(), "input is 9 bytes, exceeding the 4-byte limit");

    const auto missing = validate_pdf(dir_ / "missing.pdf", ValidationOptions{});
    ASSERT_FALSE(missing.has_value());
    EXPECT_NE(missing.error().get_if<ValidationError::InputIo>(), nullptr);
    // The lazy form must fail on a missing file too.
    EXPECT_FALSE(validate_pdf_lazy(dir_ / "missing.pdf", ValidationOptions{}).has_value());
}

// Forty /Pages nodes, each listing the next one twice: 3.4 KB whose page-tree walk visits
// 2^40 leaves, bounded only by the object-count limit.
std::string doubling_page_tree() {
    constexpr std::uint32_t LEVELS = 40;
    test::PdfBuilder builder;
    builder.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    // Node 2 lists 3 twice, node 3 lists 4 twice, and so on up to node 41, which lists the page,
    // object 42, twice.
    for (std::uint32_t node = 2; node < 2 + LEVELS; ++node) {
        const std::string next = std::to_string(node + 1) + " 0 R";
        builder.object(node, "<< /Type /Pages /Kids [" + next + " " + next + "] >>");
    }
    builder.object(2 + LEVELS, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>");
    builder.trailer("/Root 1 0 R");
    return builder.build();
}

TEST(ExhaustedMemory, DoublingPageTreeEndsWithTheObjectCountError) {
    const std::string bytes = doubling_page_tree();
    // With default limits the walk is bounded and ends with TooManyObjects instead of exhausting
    // memory.
    const auto report = validate_bytes_with_mode(bytes, ValidationProfile::PdfA1b, SafetyLimits{},
                                                 ValidationMode::Exhaustive);
    ASSERT_FALSE(report.has_value());
    const auto* pdf = report.error().get_if<ValidationError::Pdf>();
    ASSERT_NE(pdf, nullptr) << report.error().display();
    EXPECT_TRUE(pdf->error.is<PdfError::TooManyObjects>()) << report.error().display();
}

// Under unlimited limits the same walk grows until memory runs out. Each public entry point
// runs in a child process whose address space is capped: it must return the out-of-memory
// error, not terminate the child.
TEST_F(ReadFileTest, ExhaustedMemoryIsAnErrorValue) {
    const std::string bytes = doubling_page_tree();
    const fs::path path = write("tree.pdf", bytes);
    ValidationOptions options;
    options.limits = SafetyLimits::unlimited();
    // Running out of memory is reported as an input error carrying ENOMEM.
    const auto out_of_memory = [](const ValidationError& error) {
        const auto* io = error.get_if<ValidationError::InputIo>();
        return io != nullptr && io->os_error == ENOMEM;
    };
    const std::pair<const char*, std::function<bool()>> runs[] = {
        {"validate_bytes_with_mode",
         [&] {
             const auto r = validate_bytes_with_mode(bytes, std::nullopt, options.limits,
                                                     ValidationMode::Exhaustive);
             return !r && out_of_memory(r.error());
         }},
        {"validate_bytes_lazy",
         [&] {
             const auto r = validate_bytes_lazy(bytes, ValidationProfile::PdfUa1, options.limits);
             return !r && out_of_memory(r.error());
         }},
        {"validate_pdf",
         [&] {
             const auto r = validate_pdf(path, options);
             return !r && out_of_memory(r.error());
         }},
        {"is_pdf_compliant",
         [&] {
             const auto r = is_pdf_compliant(path, options);
             return !r && out_of_memory(r.error());
         }},
    };
    for (const auto& [name, run] : runs) {
        SCOPED_TRACE(name);
        // The cap and the memory growth stay in a child, so the test process keeps its own address
        // space; _exit skips exit handlers and test-framework teardown in the child.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The soft and hard limits are both 256 << 20 bytes, 256 MiB; exit code 2 means the
            // cap could not be set, 1 a wrong result and 0 the expected error.
            const rlimit cap{std::size_t{256} << 20, std::size_t{256} << 20};
            if (::setrlimit(RLIMIT_AS, &cap) != 0) ::_exit(2);
            ::_exit(run() ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // A child killed by a signal, such as an abort after an uncaught allocation failure, fails
        // here rather than through its exit code.
        ASSERT_TRUE(WIFEXITED(status)) << "terminated by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
}

}  // namespace
}  // namespace karvel
