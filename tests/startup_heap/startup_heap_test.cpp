// The host's start-up heap: blocks of the sizes a start-up allocates, cut after the heap was
// mapped, are written without a page fault each; the same blocks in a process that did not map it
// fault on nearly every page. Each case runs in a child process of its own (this program again),
// because a process's heap can be mapped only once and only before it has grown. This program is
// built without the sanitizers: their allocator is not the heap the host maps.
#include "runner/startup_heap.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kPage = 4096;

long minorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// The child's work: maps the heap when asked, then allocates about 4 MB as a start-up does (many
// small blocks and a few of up to a megabyte), writes every page of it and prints
// "mapped-bytes faults pages".
int runChild(bool map)
{
    const std::size_t mapped = map ? norvale::runner::mapStartupHeap(8 << 20) : 0;
    const long before = minorFaults();
    std::vector<char*> blocks;
    blocks.reserve(20000);
    std::size_t bytes = 0;
    for (int i = 0; i < 12000; ++i) {
        const std::size_t size = 32 + (i * 37) % 400;
        blocks.push_back(static_cast<char*>(std::malloc(size)));
        std::memset(blocks.back(), 1, size);
        bytes += size;
    }
    for (const std::size_t size : {std::size_t{200} << 10, std::size_t{512} << 10, std::size_t{1} << 20,
                                   std::size_t{300} << 10, std::size_t{1} << 20}) {
        blocks.push_back(static_cast<char*>(std::malloc(size)));
        std::memset(blocks.back(), 1, size);
        bytes += size;
    }
    const long faults = minorFaults() - before;
    std::printf("%zu %ld %zu\n", mapped, faults, bytes / kPage);
    for (char* block : blocks) {
        std::free(block);
    }
    return 0;
}

struct ChildResult {
    unsigned long mapped = 0;
    long faults = 0;
    long pages = 0;
};

ChildResult runInChild(const char* mode)
{
    int out[2];
    EXPECT_EQ(pipe(out), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        execl("/proc/self/exe", "startup_heap_test", mode, static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    std::string text;
    char buffer[256];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) {
        text.append(buffer, static_cast<std::size_t>(n));
    }
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << text;
    ChildResult result;
    EXPECT_EQ(std::sscanf(text.c_str(), "%lu %ld %ld", &result.mapped, &result.faults, &result.pages), 3)
        << text;
    return result;
}

// Whether this kernel maps a range in one call (MADV_POPULATE_WRITE, Linux 5.14).
bool kernelMapsInOneCall()
{
    void* scratch = mmap(nullptr, kPage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    const bool maps = scratch != MAP_FAILED && madvise(scratch, kPage, MADV_POPULATE_WRITE) == 0;
    if (scratch != MAP_FAILED) {
        munmap(scratch, kPage);
    }
    return maps;
}

// Transparent huge pages for every mapping fault a 2 MB page at once, so an unmapped heap shows
// few faults there too.
bool hugePagesForAll()
{
    std::ifstream file("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string line;
    std::getline(file, line);
    return line.find("[always]") != std::string::npos;
}

TEST(StartupHeap, BlocksCutFromTheMappedHeapAreWrittenWithoutAPageFaultEach)
{
    if (!kernelMapsInOneCall()) {
        GTEST_SKIP() << "this kernel cannot map a range in one call (MADV_POPULATE_WRITE, Linux 5.14)";
    }
    const ChildResult mapped = runInChild("mapped");
    EXPECT_GE(mapped.mapped, (std::size_t{8} << 20) - 2 * kPage);
    ASSERT_GT(mapped.pages, 900);
    EXPECT_LT(mapped.faults, mapped.pages / 20)
        << "faults " << mapped.faults << " on " << mapped.pages << " pages";

    if (!hugePagesForAll()) {
        const ChildResult plain = runInChild("plain");
        EXPECT_GT(plain.faults, plain.pages / 2)
            << "faults " << plain.faults << " on " << plain.pages << " pages";
    }
}

TEST(StartupHeap, NothingIsMappedForNoBytesOrForMoreThanTheHeapHandsOutInOneBlock)
{
    EXPECT_EQ(norvale::runner::mapStartupHeap(0), 0u);
    EXPECT_EQ(norvale::runner::mapStartupHeap(std::size_t{64} << 20), 0u);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && (std::strcmp(argv[1], "mapped") == 0 || std::strcmp(argv[1], "plain") == 0)) {
        return runChild(std::strcmp(argv[1], "mapped") == 0);
    }
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
