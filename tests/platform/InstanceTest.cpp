/*
 * Checks that a named lock has one holder at a time, within a process and between processes, and
 * that the folder for its file is private. A test points XDG_RUNTIME_DIR or XDG_CACHE_HOME at a
 * fresh folder before it acquires, since the lock's path is worked out from them. A probe program,
 * started as a child, then tries the same file or just stays alive. The last test covers the
 * folder check by itself.
 */
#include "platform/base/PrivateFolder.h"
#include "platform/instance/Instance.h"
#include "platform/process/Process.h"

#include "PlatformTestSupport.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

using platform::InstanceLock;
using platform::InstanceLockResult;
using platform_test::FreshFolder;
using platform_test::ModeOf;
using platform_test::ScopedEnv;

namespace
{

// Exit code of the probe child trying the lock itself: 0 locked, 1 busy.
int LockFromChild(const std::string& path)
{
    // A real second process is needed to show that the lock holds across processes. The probe has
    // exited when this returns, so it keeps no lock that could disturb the caller.
    platform::Process child;
    EXPECT_TRUE(child.Start(BRASK_PROCESS_PROBE, {"lock", path}, ""));
    return child.WaitForExit();
}

// The descriptor of this process that has `path` open, or -1.
int FindDescriptor(const std::string& path)
{
    int found = -1;
    DIR* fds = opendir("/proc/self/fd");
    // If the folder cannot be opened, the loop ends at once and the result is -1.
    while (dirent* entry = fds ? readdir(fds) : nullptr)
    {
        char target[4096];
        std::string link = std::string("/proc/self/fd/") + entry->d_name;
        ssize_t size = readlink(link.c_str(), target, sizeof target);
        // readlink adds no terminating zero, so the string is built from the returned size.
        // Entries that are not links give -1 and are passed over.
        if (size > 0 && std::string(target, static_cast<size_t>(size)) == path)
            found = atoi(entry->d_name);
    }
    if (fds)
        closedir(fds);
    return found;
}

} // namespace

TEST(InstanceLock, second_holder_fails_while_the_first_holds_it_in_this_and_another_process)
{
    std::string runtime = FreshFolder("instance_second");
    ScopedEnv env("XDG_RUNTIME_DIR", runtime);
    std::string path = runtime + "/BraskMutexUnique.lock";

    InstanceLock first, second;
    ASSERT_EQ(first.Acquire("BraskMutexUnique"), InstanceLockResult::Acquired);
    EXPECT_TRUE(first.IsHeld());
    EXPECT_EQ(ModeOf(path), 0600u);
    EXPECT_EQ(second.Acquire("BraskMutexUnique"), InstanceLockResult::AlreadyHeld);
    EXPECT_FALSE(second.IsHeld());
    EXPECT_EQ(LockFromChild(path), 1);

    // The file's path stays the same; only the holder changes, first to the child and then to the
    // second object in this process.
    first.Release();
    EXPECT_EQ(LockFromChild(path), 0);
    EXPECT_EQ(second.Acquire("BraskMutexUnique"), InstanceLockResult::Acquired);
}

TEST(InstanceLock, lock_is_close_on_exec_and_a_started_child_does_not_keep_it)
{
    std::string runtime = FreshFolder("instance_cloexec");
    ScopedEnv env("XDG_RUNTIME_DIR", runtime);
    InstanceLock lock;
    ASSERT_EQ(lock.Acquire("Game"), InstanceLockResult::Acquired);
    int fd = FindDescriptor(runtime + "/Game.lock");
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(fcntl(fd, F_GETFD) & FD_CLOEXEC);

    // Started while the lock is held. A descriptor inherited by this child would keep the lock
    // alive after Release, and the next Acquire would find it taken.
    platform::Process game;
    ASSERT_TRUE(game.Start(BRASK_PROCESS_PROBE, {"hang"}, ""));
    lock.Release();
    InstanceLock next; // the game still runs: it must not hold the lock
    EXPECT_EQ(next.Acquire("Game"), InstanceLockResult::Acquired);
    game.Terminate();
}

TEST(InstanceLock, folder_is_the_runtime_folder_else_a_private_one_under_the_cache)
{
    std::string root = FreshFolder("instance_folder");
    // Neither this folder nor its parent exists yet, so LockFolder has to create the whole chain.
    std::string cache = root + "/missing/cache";
    ScopedEnv cacheEnv("XDG_CACHE_HOME", cache);
    // An unset, a relative and a nonexistent runtime folder must all lead to the same fallback.
    struct Case
    {
        const char* runtime;
        std::string expected;
    } cases[] = {
        {nullptr, cache + "/brask"},
        {"relative/run", cache + "/brask"},
        {"/no/such/runtime/folder", cache + "/brask"},
    };
    for (const Case& c : cases)
    {
        ScopedEnv runtimeEnv("XDG_RUNTIME_DIR", c.runtime);
        EXPECT_EQ(InstanceLock::LockFolder(), c.expected) << (c.runtime ? c.runtime : "(unset)");
        EXPECT_EQ(ModeOf(c.expected), 0700u);
    }
    ScopedEnv runtimeEnv("XDG_RUNTIME_DIR", root);
    EXPECT_EQ(InstanceLock::LockFolder(), root);

    // A folder that the user made loosely is tightened.
    chmod((cache + "/brask").c_str(), 0755);
    // Hides the setting made just above, so that Acquire uses the cache folder again, now with
    // mode 0755 to be corrected.
    ScopedEnv noRuntime("XDG_RUNTIME_DIR", nullptr);
    InstanceLock lock;
    EXPECT_EQ(lock.Acquire("BraskMutexUnique"), InstanceLockResult::Acquired);
    EXPECT_EQ(ModeOf(cache + "/brask"), 0700u);
}

TEST(InstanceLock, names_that_are_not_one_file_name_are_refused)
{
    ScopedEnv env("XDG_RUNTIME_DIR", FreshFolder("instance_names"));
    // Anything that is empty, names a folder or contains a slash could put the lock file outside
    // the lock folder.
    for (const char* name : {"", ".", "..", "a/b", "/abs"})
    {
        InstanceLock lock;
        std::string error;
        EXPECT_EQ(lock.Acquire(name, &error), InstanceLockResult::Failed) << name;
        EXPECT_FALSE(error.empty());
    }
}

TEST(PrivateFolder, refuses_links_files_and_folders_of_other_users)
{
    std::string root = FreshFolder("private_folder");
    ASSERT_EQ(symlink(root.c_str(), (root + "/link").c_str()), 0);
    platform_test::WriteText(root + "/file", "x");
    std::string error;
    // The link points to a folder that would itself be acceptable, so it is refused for being a
    // link.
    EXPECT_FALSE(platform::MakePrivateFolder(root + "/link", &error));
    // The trailing slash must not hide that this is a file; for a real folder, as in "/a/b/"
    // below, it does no harm.
    EXPECT_FALSE(platform::MakePrivateFolder(root + "/file/", &error));
    EXPECT_FALSE(platform::MakePrivateFolder("relative", &error));
    EXPECT_TRUE(platform::MakePrivateFolder(root + "/a/b/", &error)) << error;
    EXPECT_EQ(ModeOf(root + "/a"), 0700u);
    EXPECT_EQ(ModeOf(root + "/a/b"), 0700u);
    if (geteuid() == 0) // only root can give a folder away
    {
        // The mode is already 0700, so the owner is the only reason left to refuse it.
        ASSERT_EQ(mkdir((root + "/theirs").c_str(), 0700), 0);
        ASSERT_EQ(chown((root + "/theirs").c_str(), 12345, 12345), 0);
        EXPECT_FALSE(platform::MakePrivateFolder(root + "/theirs", &error));
    }
}
