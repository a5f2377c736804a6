// window_thread.cpp: graph/window.h for the backends with a window thread of
// their own: the thread's start and end, the requests between it and the
// drawing thread, the frame pacer, the copy of the surface last presented
// and the title's text, the pace keys' queue and the marker drawn over the
// picture. The window system's own calls are the backend's (namespace
// native, window_thread.h).

#include "graph/window_thread.h"

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <thread>

#include "graph/pace_queue.h"
#include "graph/picture_file.h"
#include "graph/surface.h"
#include "graph/window.h"

namespace graph {
namespace {

// How long the title tells what the save key did.
constexpr auto kNoticeFor = std::chrono::seconds(3);

enum class Request { kNone, kShow, kQuit };

// What the backend thread took from the drawing thread in one go.
struct Taken {
  Request request = Request::kNone;
  std::string title;  // for kShow
  bool status_changed = false;
  std::string status;  // when status_changed; empty for none
  bool marker_changed = false;
  bool has_marker = false;  // when marker_changed: marker, or none
  PaceMarker marker = {};
};

// How far the show posted last has come: the backend thread has taken it
// with the window system up (reached), then the window is on screen
// (shown), or either step failed (refused).
enum class Outcome { kPending, kReached, kShown, kRefused };

// What the drawing thread and the backend thread say to each other: at most
// one request at a time (show the window under a title, or quit), how far a
// show has come, and a status line and a marker of which only the latest
// count. Posting
// holds the mutex for a few assignments and never waits for the backend
// thread; only the two waits wait, for a show to come so far.
class Requests {
 public:
  // Drawing thread. A show drops any status posted before it: the new
  // window starts with its title alone.
  void PostShow(const char* title) {
    std::lock_guard lock(mutex_);
    request_ = Request::kShow;
    title_ = title ? title : "";
    status_changed_ = false;
    marker_changed_ = false;
    has_marker_ = false;
    outcome_ = Outcome::kPending;
    refused_.store(false, std::memory_order_relaxed);
  }
  // Whether the show posted last was refused, without the mutex.
  bool Refused() const { return refused_.load(std::memory_order_relaxed); }
  // Whether the window system is up for the show posted last.
  bool WaitForReach() {
    std::unique_lock lock(mutex_);
    answered_.wait(lock, [this] { return outcome_ != Outcome::kPending; });
    return outcome_ != Outcome::kRefused;
  }
  // Whether the show posted last put a window on screen.
  bool WaitForOutcome() {
    std::unique_lock lock(mutex_);
    answered_.wait(lock,
                   [this] { return outcome_ == Outcome::kShown || outcome_ == Outcome::kRefused; });
    return outcome_ == Outcome::kShown;
  }
  void PostStatus(const char* status) {
    std::lock_guard lock(mutex_);
    status_ = status ? status : "";
    status_changed_ = true;
  }
  void PostMarker(const PaceMarker* marker) {
    std::lock_guard lock(mutex_);
    has_marker_ = marker != nullptr;
    if (marker) marker_ = *marker;
    marker_changed_ = true;
  }
  void PostQuit() {
    std::lock_guard lock(mutex_);
    request_ = Request::kQuit;
  }

  // Backend thread. A quit stays posted, so every later take sees it too,
  // until the next show replaces it.
  void Take(Taken& taken) {
    std::lock_guard lock(mutex_);
    taken.request = request_;
    taken.status_changed = status_changed_;
    if (request_ == Request::kShow) taken.title = title_;
    if (status_changed_) taken.status = status_;
    status_changed_ = false;
    taken.marker_changed = marker_changed_;
    taken.has_marker = has_marker_;
    taken.marker = marker_;
    marker_changed_ = false;
    if (request_ != Request::kQuit) request_ = Request::kNone;
  }
  // The window system is up: the drawing can go on while the window opens.
  void Reached() {
    {
      std::lock_guard lock(mutex_);
      if (outcome_ == Outcome::kPending) outcome_ = Outcome::kReached;
    }
    answered_.notify_all();
  }
  void Answer(bool shown) {
    {
      std::lock_guard lock(mutex_);
      outcome_ = shown ? Outcome::kShown : Outcome::kRefused;
      refused_.store(!shown, std::memory_order_relaxed);
    }
    answered_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable answered_;
  Request request_ = Request::kNone;
  std::string title_;
  std::string status_;
  bool status_changed_ = false;
  PaceMarker marker_ = {};
  bool has_marker_ = false;
  bool marker_changed_ = false;
  Outcome outcome_ = Outcome::kPending;
  std::atomic<bool> refused_{false};  // outcome_ == kRefused, for a look that does not wait
};

// The text of the window's title: the program's name, the status after it,
// and for a few seconds after the save key what became of the picture, in
// place of the status.
class TitleBar {
 public:
  // A new show: the program's name alone.
  void Open(const std::string& name) {
    name_ = name;
    status_.clear();
    notice_.clear();
  }
  void SetStatus(const std::string& status) { status_ = status; }
  // Saves the picture under the program's name, each pixel a square of
  // `scale` by `scale`, and tells how that went, for kNoticeFor from when
  // the saving is done (which on a loaded machine can take a while).
  void Save(int scale) {
    std::string file, error;
    notice_ = SavePicture(name_.c_str(), scale, file, error)
                  ? "saved " + file
                  : "could not save the picture: " + error;
    notice_until_ = Clock::now() + kNoticeFor;
  }
  // Takes back the save's notice once it has been up long enough; returns
  // whether the text changed.
  bool ExpireNotice(Clock::time_point now) {
    if (notice_.empty() || now < notice_until_) return false;
    notice_.clear();
    return true;
  }
  // "name: status", or the name alone for an empty status.
  std::string Text() const {
    const std::string& status = notice_.empty() ? status_ : notice_;
    return status.empty() ? name_ : name_ + ": " + status;
  }

 private:
  std::string name_;
  std::string status_;
  std::string notice_;
  Clock::time_point notice_until_;
};

// Heap objects that are never destroyed: a thread still running while the
// process exits must find them intact, and no static std::thread destructor
// may run (it would call std::terminate on a joinable thread).
Requests& requests = *new Requests;
PaceQueue& pace_queue = *new PaceQueue;

std::atomic<uint64_t> frames_presented{0};
std::atomic<bool> window_visible{false};

// Drawing-thread side: the backend thread, if any.
std::thread* backend = nullptr;
thread_local bool on_backend_thread = false;
// Drawing-thread side: the marker posted last, so that an unchanged one
// wakes nobody.
bool marker_posted = false;
PaceMarker last_marker = {};

// The window as the backend thread keeps it.
class Screen {
 public:
  bool open() const { return open_; }

  // Opens the window, or keeps the one already open under the new title.
  bool Show(const std::string& title) {
    title_.Open(title);
    if (open_) {
      native::SetTitle(title_.Text());
      return true;
    }
    if (!native::Open(title_.Text())) return false;
    open_ = true;
    fresh_ = true;
    has_marker_ = false;
    window_visible.store(true, std::memory_order_relaxed);
    return true;
  }

  void Close() {
    if (!open_) return;
    native::Close();
    open_ = false;
    window_visible.store(false, std::memory_order_relaxed);
  }

  void SetStatus(const std::string& status) {
    title_.SetStatus(status);
    UpdateTitle();
  }

  void Save(int scale) {
    title_.Save(scale);
    UpdateTitle();
  }

  // The marker to draw from the next frame on (nullptr: none); whether it
  // differs from the one shown.
  bool SetMarker(const PaceMarker* marker) {
    const bool had = has_marker_;
    has_marker_ = marker != nullptr;
    if (!has_marker_) return had;
    const bool moved = !had || !(marker_ == *marker);
    marker_ = *marker;
    marker_moved_ |= moved;
    return moved;
  }

  void ExpireNotice(Clock::time_point now) {
    if (title_.ExpireNotice(now)) UpdateTitle();
  }

  // Looks at the surface and presents it when it changed, when the window
  // is new, when the marker changed, or when `repaint`. Returns whether the
  // picture had changed.
  bool Present(bool repaint) {
    if (!open_ || !native::CanPresent()) return false;
    const bool changed = TakeChanges();
    const bool marker_moved = marker_moved_ || has_marker_ != marker_shown_;
    if (changed || fresh_ || repaint || marker_moved) {
      native::Present(shown_, changed || fresh_, marker());
      fresh_ = false;
      marker_moved_ = false;
      marker_shown_ = has_marker_;
      CountFrame();
    }
    return changed || marker_moved;
  }

  const uint8_t* shown() const { return shown_; }
  const PaceMarker* marker() const { return has_marker_ ? &marker_ : nullptr; }

 private:
  // Copies the surface into shown_ from the first pixel that differs;
  // returns whether any did.
  bool TakeChanges() {
    constexpr int kPixels = kWidth * kHeight;
    int p = 0;
    while (p < kPixels && surface.pixel[p].load(std::memory_order_relaxed) == shown_[p]) ++p;
    if (p == kPixels) return false;
    for (; p < kPixels; ++p) shown_[p] = surface.pixel[p].load(std::memory_order_relaxed);
    return true;
  }

  void UpdateTitle() {
    if (open_) native::SetTitle(title_.Text());
  }

  TitleBar title_;
  bool open_ = false;
  bool fresh_ = false;         // nothing presented in this window yet
  bool has_marker_ = false;    // marker_ is to be drawn
  bool marker_shown_ = false;  // a marker was drawn in the frame last presented
  bool marker_moved_ = false;  // marker_ changed since that frame
  PaceMarker marker_ = {};
  uint8_t shown_[kWidth * kHeight] = {};  // palette indices, as last presented
};

// The screen is large (a copy of the surface): on the heap, not the stack.
// Created by the backend thread, which alone touches it.
Screen* screen = nullptr;

void RunBackend() {
  on_backend_thread = true;
  if (native::Reachable() && native::OpensAlongside()) requests.Reached();
  if (!native::Start()) {
    requests.Answer(false);
    return;
  }
  if (!screen) screen = new Screen;
  Taken taken;
  FramePacer pacer;
  bool again_after_show = false;
  for (;;) {
    WindowEvents events;
    native::Wait(screen->open() ? pacer.next() : Clock::time_point::max(), events);
    requests.Take(taken);
    for (int p = 0; p < events.paces; ++p) pace_queue.Post(events.pace[p]);
    if (events.closed) {
      screen->Close();
      pace_queue.Wake();  // a walk waiting for the next key goes on without the window
    }
    if (events.save && screen->open()) screen->Save(1);
    if (events.save_scaled && screen->open()) screen->Save(native::Scale());
    bool marker_moved = false;
    if (taken.marker_changed && taken.request != Request::kShow)
      marker_moved = screen->SetMarker(taken.has_marker ? &taken.marker : nullptr);
    const Clock::time_point now = Clock::now();
    if (taken.request == Request::kQuit) break;
    if (taken.status_changed && taken.request != Request::kShow) screen->SetStatus(taken.status);
    if (taken.request == Request::kShow) {
      if (native::OpensAlongside()) requests.Reached();
      const bool shown = screen->Show(taken.title);
      if (shown) screen->Present(false);
      requests.Answer(shown);
      pacer.Shown(Clock::now());
      // The drawing may have ended before the window came up, leaving no
      // change for the next look to present: that look presents anyway, for
      // a window system that shows a new window only from its second frame
      // (SDL's Wayland driver with libdecor).
      again_after_show = shown;
      continue;
    }
    // A moved marker is shown at once, as a repaint is: the walk moves it
    // only at the slow paces, a few times a second at most.
    if (!screen->open() || (now < pacer.next() && !events.repaint && !marker_moved)) continue;
    screen->ExpireNotice(now);
    pacer.Looked(now, screen->Present(events.repaint || again_after_show));
    again_after_show = false;
  }
  screen->Close();
  native::Stop();
}

// Asks the backend thread to end, joins it and lets the backend release
// what the drawing thread's side held.
void StopBackend() {
  requests.PostQuit();
  native::Wake();
  backend->join();
  delete backend;
  backend = nullptr;
  native::Release();
}

// A program may end through exit() with the window still up; the window is
// then closed before the rest of the process is torn down under the thread.
void StopAtExit() {
  if (backend && !on_backend_thread && native::StartedHere()) StopBackend();
}

}  // namespace

const uint8_t* PresentedPixels() { return screen->shown(); }

const PaceMarker* PresentedMarker() { return screen->marker(); }

void CountFrame() { frames_presented.fetch_add(1, std::memory_order_relaxed); }

bool WindowBeginShow(const char* title) {
  if (backend) requests.WaitForOutcome();
  requests.PostShow(title);
  marker_posted = false;
  if (!backend) {
    static const bool stop_at_exit = std::atexit(StopAtExit) == 0;
    (void)stop_at_exit;
    if (!native::Prepare()) return false;
    try {
      backend = new std::thread(RunBackend);
    } catch (const std::exception&) {  // no thread to be had: no window either
      native::Release();
      return false;
    }
  }
  native::Wake();
  if (requests.WaitForReach()) return true;
  StopBackend();
  return false;
}

bool WindowFinishShow() {
  if (!backend) return false;
  if (requests.WaitForOutcome()) return true;
  StopBackend();
  return false;
}

bool WindowRefused() { return backend && requests.Refused(); }

void WindowSetStatus(const char* status) {
  requests.PostStatus(status);
  if (backend) native::Wake();
}

// A desktop window's picture has no accessible name of its own.
void WindowSetDescription(const char* /*text*/) {}

void WindowClose() {
  if (backend) StopBackend();
}

void WindowPostPaceCommand(const PaceCommand& command) { pace_queue.Post(command); }

bool WindowTakePaceCommand(PaceCommand& command) { return pace_queue.Take(command); }

void WindowWaitPace(std::chrono::steady_clock::time_point until) {
  if (!WindowVisible()) return;
  pace_queue.WaitUntil(until);
}

void WindowSetMarker(const PaceMarker& marker) {
  if (marker_posted && last_marker == marker) return;
  marker_posted = true;
  last_marker = marker;
  requests.PostMarker(&marker);
  if (backend) native::Wake();
}

void WindowClearMarker() {
  if (!marker_posted) return;
  marker_posted = false;
  requests.PostMarker(nullptr);
  if (backend) native::Wake();
}

uint64_t WindowFramesPresented() { return frames_presented.load(std::memory_order_relaxed); }

bool WindowVisible() { return window_visible.load(std::memory_order_relaxed); }

}  // namespace graph
