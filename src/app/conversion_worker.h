#pragma once

#include <QObject>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "batch/progress_window.h"
#include "batch/run_view.h"

namespace pagefold {
class ConversionDriver;
class ToolDeployment;
}  // namespace pagefold

namespace pagefold::app {

class UserDialogs;

// Carries out the window's conversion runs on a thread of their own, so that the window answers
// input throughout a run. What the run shows goes to the window's view and progress window on
// the window's thread, in the order the run said it, and no dialog there holds the run up. The
// options an image is converted with come from a copy that the window keeps up to date.
class ConversionWorker : public QObject {
  Q_OBJECT

 public:
  ConversionWorker(RunView& windowView, ProgressWindow& windowProgress, UserDialogs& dialogs,
                   ToolDeployment& tools, const std::string& logFolder);
  // Stops a run in progress quietly and waits for it to end.
  ~ConversionWorker() override;

  // Starts a run on `workers` workers; the other arguments as ConversionDriver::RunConversion.
  // Only while not Running.
  void Start(bool single, const std::string& inputPath, const std::string& outputFolder,
             const ConversionOptions& options, int workers);
  // From the start of a run until Finished has been emitted, on the window's thread.
  bool Running() const { return thread_.joinable(); }
  // The options as the controls hold them now, for the images still to come.
  void UpdateOptions(const ConversionOptions& options);
  // Asks the run to end (ConversionDriver::RequestStop). Quietly, its remaining notices are not
  // shown: the window is closing and the logs keep the outcome.
  void Stop(bool quietly);

 signals:
  // The run has ended and everything it showed has reached the window.
  void Finished();

 private:
  class QueuedView;
  class QueuedProgress;

  void Work(bool single, const std::string& inputPath, const std::string& outputFolder);
  // Calls `call` on the window's thread, after everything posted before it.
  template <typename Call>
  void Post(Call&& call);

  UserDialogs& dialogs_;
  std::mutex optionsMutex_;
  ConversionOptions options_;
  std::atomic<bool> quiet_ = false;
  std::unique_ptr<QueuedView> view_;
  std::unique_ptr<QueuedProgress> progress_;
  std::unique_ptr<ConversionDriver> driver_;
  std::thread thread_;
};

}  // namespace pagefold::app
