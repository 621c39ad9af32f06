// A child program for the process and instance tests. Modes:
//   report <file>   writes its working folder, arguments, open descriptors and the state of two
//                   signals to <file>, exits 0
//   exit <n>        exits with code n
//   hang            sleeps until killed
//   lock <path>     tries an exclusive non-blocking lock on <path>: exits 0 locked, 1 busy, 2 error
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

static int Report(const char* file, int argc, char** argv)
{
    std::string text;
    char* cwd = get_current_dir_name();
    text += std::string("cwd=") + (cwd ? cwd : "?") + "\n";
    std::free(cwd);
    for (int i = 1; i < argc; ++i)
        text += std::string("arg=") + argv[i] + "\n";
    DIR* fds = opendir("/proc/self/fd");
    if (!fds)
        return 3;
    while (dirent* entry = readdir(fds))
    {
        if (entry->d_name[0] == '.' || std::atoi(entry->d_name) == dirfd(fds))
            continue;
        text += std::string("fd=") + entry->d_name + "\n";
    }
    closedir(fds);
    struct sigaction pipeAction;
    sigaction(SIGPIPE, nullptr, &pipeAction);
    text += std::string("sigpipe=") + (pipeAction.sa_handler == SIG_IGN ? "ignored" : "default") + "\n";
    sigset_t blocked;
    sigprocmask(SIG_BLOCK, nullptr, &blocked);
    text += std::string("sigusr1=") + (sigismember(&blocked, SIGUSR1) ? "blocked" : "open") + "\n";
    FILE* out = std::fopen(file, "we");
    if (!out)
        return 4;
    std::fputs(text.c_str(), out);
    return std::fclose(out) == 0 ? 0 : 4;
}

int main(int argc, char** argv)
{
    std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "report" && argc > 2)
        return Report(argv[2], argc, argv);
    if (mode == "exit" && argc > 2)
        return std::atoi(argv[2]);
    if (mode == "hang")
    {
        for (;;)
            pause();
    }
    if (mode == "lock" && argc > 2)
    {
        int fd = open(argv[2], O_RDWR | O_CLOEXEC);
        if (fd < 0)
            return 2;
        if (flock(fd, LOCK_EX | LOCK_NB) == 0)
            return 0;
        return errno == EWOULDBLOCK ? 1 : 2;
    }
    return 100;
}
