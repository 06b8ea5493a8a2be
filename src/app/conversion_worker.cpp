/*
 * Runs a ConversionDriver on a std::thread of its own and passes everything the run shows back to
 * the window's thread. QueuedView and QueuedProgress stand in for the window's own view and
 * progress window. Each of their calls is queued with invokeMethod on this object, so it runs on
 * this object's thread in the order it was made. The options are the exception: the run reads them
 * directly under optionsMutex_, while the window replaces them through UpdateOptions. The last
 * call Work queues joins the thread and emits Finished, so Running stays true until all the run's
 * output has arrived.
 */
#include "app/conversion_worker.h"

#include <QMetaObject>
#include <cmath>

#include "app/user_dialogs.h"
#include "batch/conversion_driver.h"
#include "util/error.h"

namespace pagefold::app {

template <typename Call>
void ConversionWorker::Post(Call&& call) {
  // With a queued connection the call waits in the event loop of the thread this object lives in,
  // even when it is posted from that same thread.
  QMetaObject::invokeMethod(this, std::forward<Call>(call), Qt::QueuedConnection);
}

// The window's view as the run's thread sees it.
class ConversionWorker::QueuedView : public RunView {
 public:
  QueuedView(ConversionWorker& worker, RunView& window) : worker_(worker), window_(window) {}

  ConversionOptions ReadOptions() override {
    const std::lock_guard lock(worker_.optionsMutex_);
    return worker_.options_;
  }
  void ClearLogs() override {
    // The lambdas keep copies of their arguments, since the run's strings may be gone by the time
    // the window's thread runs them.
    worker_.Post([this] { window_.ClearLogs(); });
  }
  void AppendPassLog(const std::string& line) override {
    worker_.Post([this, line] { window_.AppendPassLog(line); });
  }
  void AppendFailLog(const std::string& line) override {
    worker_.Post([this, line] { window_.AppendFailLog(line); });
  }
  void ShowLogPage(LogPage page) override {
    worker_.Post([this, page] { window_.ShowLogPage(page); });
  }
  void SetStatus(const std::string& text) override {
    worker_.Post([this, text] { window_.SetStatus(text); });
  }
  void ResetStatus() override {
    worker_.Post([this] { window_.ResetStatus(); });
  }
  void SetProgressMaximum(int maximum) override {
    worker_.Post([this, maximum] { window_.SetProgressMaximum(maximum); });
  }
  void SetProgressPosition(int position) override {
    // A new position starts a new item, so the next item progress is compared against 0 again.
    shownProgress_ = 0;
    worker_.Post([this, position] { window_.SetProgressPosition(position); });
  }
  void SetItemProgress(double done) override {
    // A step of a hundredth is all a bar shows.
    if (std::abs(done - shownProgress_) < 0.01 && done != 0) {
      return;
    }
    shownProgress_ = done;
    worker_.Post([this, done] { window_.SetItemProgress(done); });
  }
  void ShowNotice(const std::string& text) override {
    worker_.Post([this, text] {
      // quiet_ is checked when the call runs on the window's thread, not when it is posted, so a
      // quiet Stop also holds back notices that were already queued.
      if (!worker_.quiet_) {
        window_.ShowNotice(text);
      }
    });
  }

 private:
  ConversionWorker& worker_;
  RunView& window_;
  double shownProgress_ = 0;
};

// The window's progress window as the run's thread sees it.
class ConversionWorker::QueuedProgress : public ProgressWindow {
 public:
  QueuedProgress(ConversionWorker& worker, ProgressWindow& window)
      : worker_(worker), window_(window) {}

  void ShowWaitWindow(const std::string& caption, const std::string& detail) override {
    worker_.Post([this, caption, detail] {
      if (!worker_.quiet_) {
        window_.ShowWaitWindow(caption, detail);
      }
    });
  }
  void SetProgressCaption(const std::string& caption) override {
    worker_.Post([this, caption] { window_.SetProgressCaption(caption); });
  }
  void SetProgressDetail(const std::string& detail) override {
    worker_.Post([this, detail] { window_.SetProgressDetail(detail); });
  }
  void CloseProgress() override {
    worker_.Post([this] { window_.CloseProgress(); });
  }

 private:
  ConversionWorker& worker_;
  ProgressWindow& window_;
};

// view_ and progress_ are declared before driver_, so they are built first and the driver gets
// references to objects that already exist.
ConversionWorker::ConversionWorker(RunView& windowView, ProgressWindow& windowProgress,
                                   UserDialogs& dialogs, ToolDeployment& tools,
                                   const std::string& logFolder)
    : dialogs_(dialogs),
      view_(std::make_unique<QueuedView>(*this, windowView)),
      progress_(std::make_unique<QueuedProgress>(*this, windowProgress)),
      driver_(std::make_unique<ConversionDriver>(*view_, *progress_, tools, logFolder)) {}

ConversionWorker::~ConversionWorker() {
  // The thread is joinable only between Start and the join queued by Work; otherwise there is
  // nothing to stop.
  if (thread_.joinable()) {
    Stop(true);
    thread_.join();
  }
}

void ConversionWorker::Start(bool single, const std::string& inputPath,
                             const std::string& outputFolder, const ConversionOptions& options,
                             int workers) {
  // The options are stored before the thread starts, so the run's first read already sees them.
  UpdateOptions(options);
  driver_->SetWorkerCount(workers);
  // Clears any earlier quiet Stop, so that a new run shows its notices again.
  quiet_ = false;
  thread_ = std::thread(
      [this, single, inputPath, outputFolder] { Work(single, inputPath, outputFolder); });
}

void ConversionWorker::UpdateOptions(const ConversionOptions& options) {
  const std::lock_guard lock(optionsMutex_);
  options_ = options;
}

void ConversionWorker::Stop(bool quietly) {
  if (quietly) {
    quiet_ = true;
  }
  driver_->RequestStop();
}

void ConversionWorker::Work(bool single, const std::string& inputPath,
                            const std::string& outputFolder) {
  try {
    driver_->RunConversion(single, inputPath, outputFolder);
  } catch (...) {
    // The exception is turned into text on the run's thread, and only that text crosses to the
    // window's thread.
    const std::string message = MessageOf(std::current_exception());
    Post([this, message] {
      if (!quiet_) {
        dialogs_.ShowError(message);
      }
    });
  }
  // Posted last, so it runs after every call the run queued. By then the thread only has to return
  // from Work, so the join is short, and Finished follows all the run's output.
  Post([this] {
    thread_.join();
    emit Finished();
  });
}

}  // namespace pagefold::app
