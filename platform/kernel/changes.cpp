// Change notification over inotify. A notification object is signalled once a
// change of its filter's kinds happened; FindNextChangeNotification re-arms it.
// A wait sees a change that already happened at once (IsSignaled reads the
// inotify queue itself); one watcher thread wakes waiters for later changes.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>
#include <thread>

#include "kernel/errors.h"
#include "kernel/files.h"
#include "kernel/files_private.h"
#include "kernel/object.h"

namespace platform {
namespace {

// Turns the Windows filter into the inotify kinds to ask for. The result may be wider than the
// filter, since inotify has no separate kinds for files and folders; Matches narrows it again per
// event. The two SELF kinds are added for each filter, so FILE_NOTIFY_CHANGE_SIZE alone gives
// IN_MODIFY, IN_CLOSE_WRITE, IN_DELETE_SELF and IN_MOVE_SELF.
uint32_t MaskFor(DWORD filter) {
  uint32_t m = 0;
  if (filter & (FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME))
    m |= IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
  if (filter & (FILE_NOTIFY_CHANGE_ATTRIBUTES | FILE_NOTIFY_CHANGE_SECURITY)) m |= IN_ATTRIB;
  if (filter & (FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE)) m |= IN_MODIFY | IN_CLOSE_WRITE;
  if (filter & FILE_NOTIFY_CHANGE_LAST_ACCESS) m |= IN_ACCESS;
  if (filter & FILE_NOTIFY_CHANGE_CREATION) m |= IN_CREATE | IN_MOVED_TO;
  return m | IN_DELETE_SELF | IN_MOVE_SELF;
}

bool Matches(DWORD filter, const inotify_event& e) {
  // An overflow means events were lost, so it counts as a change whatever the filter says. Drain
  // has already dropped the SELF events of subfolders.
  if (e.mask & (IN_Q_OVERFLOW | IN_DELETE_SELF | IN_MOVE_SELF)) return true;
  bool dir = e.mask & IN_ISDIR;
  if (e.mask & (IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO)) {
    // A folder made under a filter of FILE_NOTIFY_CHANGE_FILE_NAME alone does not match here.
    if (filter & (dir ? FILE_NOTIFY_CHANGE_DIR_NAME : FILE_NOTIFY_CHANGE_FILE_NAME)) return true;
    if ((filter & FILE_NOTIFY_CHANGE_CREATION) && (e.mask & (IN_CREATE | IN_MOVED_TO))) return true;
  }
  if ((e.mask & IN_ATTRIB) && (filter & (FILE_NOTIFY_CHANGE_ATTRIBUTES | FILE_NOTIFY_CHANGE_SECURITY))) return true;
  if ((e.mask & (IN_MODIFY | IN_CLOSE_WRITE)) && (filter & (FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE)))
    return true;
  if ((e.mask & IN_ACCESS) && (filter & FILE_NOTIFY_CHANGE_LAST_ACCESS)) return true;
  return false;
}

// Owns one inotify queue. `pending` is the signal state: Drain sets it, and it stays set until
// FindNextChangeNotification clears it, so looking at it does not use it up.
struct ChangeObject : KernelObject {
  ChangeObject() : KernelObject(ObjectKind::ChangeNotify) {}
  ~ChangeObject() override {
    if (fd >= 0) close(fd);
  }
  bool IsWaitable() const override { return true; }
  bool IsSignaled(DWORD) const override {
    const_cast<ChangeObject*>(this)->Drain();
    return pending;
  }
  void OnLastHandleClosed() override;

  // Watches `dir` and, for a subtree, recurses into its folders. A folder that cannot be opened or
  // watched is skipped silently; for the top folder this leaves `dirs` empty, which the caller
  // checks.
  void AddWatches(const std::string& dir, int depth) {
    // Watched through a descriptor opened beneath the root, never by a host path.
    int dfd = OpenInRoot(dir, O_RDONLY | O_DIRECTORY);
    if (dfd < 0) return;
    // The watch belongs to the folder itself, not to this descriptor, so `dfd` can be closed
    // afterwards.
    int wd = inotify_add_watch(fd, ("/proc/self/fd/" + std::to_string(dfd)).c_str(), mask | IN_ONLYDIR);
    if (wd < 0) {
      close(dfd);
      return;
    }
    dirs[wd] = dir;
    // The depth bound stops the recursion: a folder at depth 65 is still watched, but its children
    // are not listed.
    if (!subtree || depth > 64) {
      close(dfd);
      return;
    }
    // On success the stream owns `dfd` and closedir closes it; only the failure path closes it by
    // hand.
    DIR* d = fdopendir(dfd);
    if (!d) {
      close(dfd);
      return;
    }
    while (dirent* e = readdir(d)) {
      std::string n = e->d_name;
      if (n == "." || n == "..") continue;
      std::string sub = dir + "/" + n;
      struct stat st;
      // Links are not followed, so a link to a parent folder cannot make the recursion loop.
      if (fstatat(dirfd(d), n.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode)) AddWatches(sub, depth + 1);
    }
    closedir(d);
  }

  // Reads every queued event; called with KernelLock held.
  void Drain() {
    alignas(inotify_event) char buf[8192];
    for (;;) {
      ssize_t n = read(fd, buf, sizeof buf);
      // The queue is non-blocking, so an empty one ends the loop here instead of sleeping with
      // KernelLock held.
      if (n <= 0) return;
      for (ssize_t i = 0; i < n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(buf + i);
        // Events vary in length, as the name follows the header. Stepping on before the checks
        // lets each `continue` below reach the next event.
        i += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
        // The kernel has dropped this watch, so its path must go too.
        if (e->mask & IN_IGNORED) {
          dirs.erase(e->wd);
          continue;
        }
        // Only the watched folder's own removal counts, not a subfolder's.
        if ((e->mask & (IN_DELETE_SELF | IN_MOVE_SELF)) && e->wd != rootWd) continue;
        if (Matches(filter, *e)) pending = true;
        // Done even when the event did not match: with a filter for file names only, a new folder
        // does not signal, but files made in it later must.
        if (subtree && (e->mask & IN_ISDIR) && (e->mask & (IN_CREATE | IN_MOVED_TO)) && e->len) {
          auto it = dirs.find(e->wd);
          if (it != dirs.end()) AddWatches(it->second + "/" + e->name, 1);
        }
      }
    }
  }

  int fd = -1;
  int rootWd = -1;
  bool subtree = false;
  DWORD filter = 0;
  uint32_t mask = 0;
  bool pending = false;
  // Watch descriptor to folder path, needed to build the path of a new subfolder from an event's
  // bare name.
  std::map<int, std::string> dirs;
};

// The watcher thread: sleeps in epoll on every notification's queue.
struct Watcher {
  std::mutex mutex;
  int epfd = -1;
  // Weak, so that the watcher does not keep a notification alive after its handles are gone.
  std::map<int, std::weak_ptr<ChangeObject>> objects;  // by inotify fd
};

Watcher& TheWatcher() {
  static Watcher* w = [] {
    auto* watcher = new Watcher;  // lives until exit; its thread never ends
    watcher->epfd = epoll_create1(EPOLL_CLOEXEC);
    std::thread([watcher] {
      epoll_event events[16];
      for (;;) {
        int n = epoll_wait(watcher->epfd, events, 16, -1);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return;
        for (int i = 0; i < n; ++i) {
          // Keeps the object alive once the watcher's mutex is released. Declared before the
          // KernelLock guard, it is let go after that lock.
          std::shared_ptr<ChangeObject> obj;
          {
            std::lock_guard<std::mutex> g(watcher->mutex);
            auto it = watcher->objects.find(events[i].data.fd);
            if (it != watcher->objects.end()) obj = it->second.lock();
          }
          if (!obj) continue;
          std::lock_guard<std::mutex> k(KernelLock());
          // Emptying the queue also stops epoll from reporting it again at once, as EPOLLIN here
          // is level-triggered.
          obj->Drain();
          if (obj->pending) KernelNotifyAll();
        }
      }
    }).detach();
    return watcher;
  }();
  return *w;
}

// Runs while `fd` is still open, as the destructor closes it later. The map entry must go because
// the system may reuse the number for another descriptor.
void ChangeObject::OnLastHandleClosed() {
  Watcher& w = TheWatcher();
  std::lock_guard<std::mutex> g(w.mutex);
  epoll_ctl(w.epfd, EPOLL_CTL_DEL, fd, nullptr);
  w.objects.erase(fd);
}

}  // namespace
}  // namespace platform

using namespace platform;

HANDLE FindFirstChangeNotificationW(LPCWSTR lpPathName, BOOL bWatchSubtree, DWORD dwNotifyFilter) {
  ResolvedPath r;
  if (!ResolveForUse(lpPathName, r)) return INVALID_HANDLE_VALUE;
  struct stat st;
  if (!r.exists || StatInRoot(r.hostPath, &st, true) != 0 || !S_ISDIR(st.st_mode)) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  if (dwNotifyFilter == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  auto obj = std::make_shared<ChangeObject>();
  obj->fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (obj->fd < 0) {
    SetLastError(ErrorFromErrno(errno));
    return INVALID_HANDLE_VALUE;
  }
  obj->subtree = bWatchSubtree != FALSE;
  obj->filter = dwNotifyFilter;
  obj->mask = MaskFor(dwNotifyFilter);
  {
    std::lock_guard<std::mutex> k(KernelLock());
    obj->AddWatches(r.hostPath, 0);
    // The top folder is added first and inotify hands out rising descriptors, so the smallest key
    // is its own.
    obj->rootWd = obj->dirs.empty() ? -1 : obj->dirs.begin()->first;
  }
  if (obj->rootWd < 0) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  {
    Watcher& w = TheWatcher();
    std::lock_guard<std::mutex> g(w.mutex);
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.fd = obj->fd;
    // Changes queued since the watches were added are not missed: epoll reports a queue that
    // already holds data.
    epoll_ctl(w.epfd, EPOLL_CTL_ADD, obj->fd, &ev);
    w.objects[obj->fd] = obj;
  }
  HANDLE h = InsertHandle(obj);
  // Callers of this function test for INVALID_HANDLE_VALUE, so a null handle is turned into it.
  return h ? h : INVALID_HANDLE_VALUE;
}

BOOL FindNextChangeNotification(HANDLE hChangeHandle) {
  auto obj = LookupHandleAs<ChangeObject>(hChangeHandle, ObjectKind::ChangeNotify);
  if (!obj) return FALSE;
  std::lock_guard<std::mutex> k(KernelLock());
  // Changes that came since the signal was seen still count for the next wait.
  obj->pending = false;
  return TRUE;
}

BOOL FindCloseChangeNotification(HANDLE hChangeHandle) {
  // The kind is checked first, so a handle to some other object is refused rather than closed.
  if (!LookupHandle(hChangeHandle, ObjectKind::ChangeNotify)) return FALSE;
  return CloseHandle(hChangeHandle);
}
