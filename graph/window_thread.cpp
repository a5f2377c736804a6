// window_thread.cpp: the requests between the drawing thread and a window
// backend's thread, and the text of the window's title.

#include "graph/window_thread.h"

#include "graph/picture_file.h"

namespace graph {
namespace {

// How long the title tells what the save key did.
constexpr auto kNoticeFor = std::chrono::seconds(3);

}  // namespace

void WindowRequests::PostShow(const char* title) {
  {
    std::lock_guard lock(mutex_);
    request_ = Request::kShow;
    title_ = title ? title : "";
    status_changed_ = false;
    has_answer_ = false;
  }
  wake_.notify_one();
}

bool WindowRequests::WaitForAnswer() {
  std::unique_lock lock(mutex_);
  answered_.wait(lock, [this] { return has_answer_; });
  has_answer_ = false;
  return answer_;
}

void WindowRequests::PostStatus(const char* status) {
  std::lock_guard lock(mutex_);
  status_ = status ? status : "";
  status_changed_ = true;
}

void WindowRequests::PostQuit() {
  {
    std::lock_guard lock(mutex_);
    request_ = Request::kQuit;
  }
  wake_.notify_one();
}

bool WindowRequests::Take(Taken& taken) {
  std::lock_guard lock(mutex_);
  return TakeLocked(taken);
}

void WindowRequests::WaitAndTake(Clock::time_point until, Taken& taken) {
  std::unique_lock lock(mutex_);
  wake_.wait_until(lock, until, [this] { return request_ != Request::kNone; });
  TakeLocked(taken);
}

void WindowRequests::Answer(bool shown) {
  {
    std::lock_guard lock(mutex_);
    answer_ = shown;
    has_answer_ = true;
  }
  answered_.notify_one();
}

bool WindowRequests::TakeLocked(Taken& taken) {
  taken.request = request_;
  taken.status_changed = status_changed_;
  if (request_ == Request::kShow) taken.title = title_;
  if (status_changed_) taken.status = status_;
  status_changed_ = false;
  if (request_ != Request::kQuit) request_ = Request::kNone;
  return taken.request != Request::kNone || taken.status_changed;
}

void TitleBar::Open(const std::string& name) {
  name_ = name;
  status_.clear();
  notice_.clear();
}

void TitleBar::SetStatus(const std::string& status) { status_ = status; }

void TitleBar::Save(Clock::time_point now) {
  std::string file, error;
  notice_ = SavePicture(name_.c_str(), file, error) ? "saved " + file
                                                    : "could not save the picture: " + error;
  notice_until_ = now + kNoticeFor;
}

bool TitleBar::ExpireNotice(Clock::time_point now) {
  if (notice_.empty() || now < notice_until_) return false;
  notice_.clear();
  return true;
}

std::string TitleBar::Text() const {
  const std::string& status = notice_.empty() ? status_ : notice_;
  return status.empty() ? name_ : name_ + ": " + status;
}

}  // namespace graph
