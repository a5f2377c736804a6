// window_thread.h: what the window backends that keep their window on a
// thread of their own (window_sdl.cpp, window_win32.cpp) have in common.
//
// WindowRequests carries what the drawing thread and the backend thread say
// to each other: at most one request at a time (show the window under a
// title, or quit), the answer to a show, and a status line of which only the
// latest counts. Posting holds a mutex for a few assignments and never waits
// for the backend thread; only WaitForAnswer waits, for the answer to a show.
// A backend that sleeps on WaitAndTake is woken by every request; one that
// sleeps otherwise (on a Win32 event) wakes itself after posting.
//
// TitleBar is the text of the window's title: the program's name, the status
// after it, and for a few seconds after the save key what became of the
// picture, in place of the status. It belongs to the backend thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

namespace graph {

using Clock = std::chrono::steady_clock;

enum class Request { kNone, kShow, kQuit };

// What the backend thread took from the drawing thread in one go.
struct Taken {
  Request request = Request::kNone;
  std::string title;  // for kShow
  bool status_changed = false;
  std::string status;  // when status_changed; empty for none
};

class WindowRequests {
 public:
  // Drawing thread. A show drops any status posted before it: the new
  // window starts with its title alone.
  void PostShow(const char* title);
  bool WaitForAnswer();  // whether the show posted last put a window on screen
  void PostStatus(const char* status);
  void PostQuit();

  // Backend thread. Take returns false when nothing was posted since the
  // last take; a quit stays posted, so every later take sees it too, until
  // the next show replaces it.
  bool Take(Taken& taken);
  // Sleeps until a request is posted or `until` passes, then takes.
  void WaitAndTake(Clock::time_point until, Taken& taken);
  void Answer(bool shown);

 private:
  bool TakeLocked(Taken& taken);

  std::mutex mutex_;
  std::condition_variable wake_;      // WaitAndTake sleeps here
  std::condition_variable answered_;  // WaitForAnswer sleeps here
  Request request_ = Request::kNone;
  std::string title_;
  std::string status_;
  bool status_changed_ = false;
  bool has_answer_ = false;
  bool answer_ = false;
};

class TitleBar {
 public:
  // A new show: the program's name alone.
  void Open(const std::string& name);
  void SetStatus(const std::string& status);
  // Saves the picture under the program's name and tells how that went.
  void Save(Clock::time_point now);
  // Takes back the save's notice once it has been up long enough; returns
  // whether the text changed.
  bool ExpireNotice(Clock::time_point now);
  // "name: status", or the name alone for an empty status.
  std::string Text() const;

 private:
  std::string name_;
  std::string status_;
  std::string notice_;
  Clock::time_point notice_until_;
};

}  // namespace graph
