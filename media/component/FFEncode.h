// The media conversion component: a list of conversion tasks that it starts
// one after another (or several at once), pauses, resumes and stops, and
// whose progress and termination it turns into its published events.
//
// TFFEncoder owns its tasks, the termination delivery queue and one lock per
// event kind. Its operations (AddTask, SetOutput, RemoveTask, ClearTasks,
// StartTask, Pause, Resume, Stop, the setters) are called by its owner's
// thread, under the owner's own lock; the component does not lock them.
// Events: OnProgress runs on the main thread when TriggerEventInMainThread is
// on (the conversion thread waits for it); OnTerminate runs on the main
// thread through the delivery queue, the final one (TaskIndex -1) after every
// task's. The owner stops the tasks (Stop(true)) before destroying it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "media/component/EncoderRecords.h"
#include "media/component/FFBaseComponent.h"
#include "media/component/PreviewSink.h"
#include "media/task/FFTaskList.h"
#include "media/task/FFTerminateQueue.h"
#include "media/task/FFWorkerPool.h"
#include "media/task/FFmpegTask.h"

struct AVFormatContext;

namespace qnb {

class TFFDecoder;
class TFFmpeg;

// A failed operation call (misuse: working, libraries not loaded).
class EEncoderError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TCustomEncoder;
using PProgressInfo = TProgressInfo*;
using TEncProgressEvent = std::function<void(TCustomEncoder* sender, PProgressInfo info)>;
using TTerminateEvent = std::function<void(TCustomEncoder* sender, const TTerminateInfo& info)>;
// Sender: the task whose input was just opened; its streams are not yet analysed.
using TEncBeforeFindStreamInfoEvent =
    std::function<void(TConversionTask& sender, AVFormatContext* context)>;
// Called on a task's thread as the task starts, before its deferred files
// open: may complete or change the input's and the first output's
// descriptions (file names, options; the hook switches stay as added), so
// that an owner of many waiting tasks need not hold each one's options until
// then. A non-empty result ends the task with that reason instead.
using TEncTaskStartEvent = std::function<std::string(TCustomEncoder* sender, int taskIndex,
                                                     TInputOptions& input, TOutputOptions& output)>;
using TEncAudioHookEvent =
    std::function<void(TCustomEncoder* sender, int taskIndex, std::int64_t pts, void* frame,
                       int size, int sampleRate, int channels, int sampleFormat)>;

using PHookInfo = THookInfo*;
using PFrameHookInfo = TFrameHookInfo*;
// On the conversion thread; one call at a time for each of the two kinds.
using TEncVideoHookEvent = std::function<void(TCustomEncoder* sender, PHookInfo info)>;
using TEncFrameHookEvent = std::function<void(TCustomEncoder* sender, PFrameHookInfo info)>;
using TEncPreviewBitmapEvent =
    std::function<void(TCustomEncoder* sender, const TPreviewInfo& info)>;

class TCustomEncoder : public TFFBaseComponent {
 public:
  TCustomEncoder();
  ~TCustomEncoder() override;

  // Sets the library folder and loads the encoder's libraries.
  bool LoadLibraries(const std::string& folder);
  bool LibrariesLoaded() const;

  // Creates a task and opens its input (input: its description, or none).
  // The task's index, or negative with the reason in LastError. With
  // DeferOpening, AddTask and SetOutput only keep the descriptions: the task
  // is made when it starts and opens its files on its own thread (after
  // OnTaskStart), so that a list of any length holds the files and task
  // objects of its running tasks only (Tasks(index) is null before), and a
  // file that fails to open ends its task with the reason. Such a task that
  // ran on a thread of its own is destroyed once its end was delivered and
  // its thread has gone.
  int AddTask(const TPathFileName& fileName, const TInputOptions* input = nullptr);
  // Opens an output of the task: 0 or more, or negative with LastError.
  int SetOutput(int index, const TPathFileName& fileName, const TOutputOptions* output = nullptr);
  void RemoveTask(int index);
  // Raises while tasks still run. Called while Stop waits for the tasks (from
  // an event handler that Stop's wait serves, or from another thread), the
  // tasks are destroyed only when Stop has finished with them.
  void ClearTasks();
  // N > 0: each task on its own thread, at most N at once, one after another.
  // N <= 0: every task in turn on the calling thread before returning.
  void StartTask(int n);
  void Pause();
  void Resume();
  void Stop(bool wait);

  TConversionTask* Tasks(int index) const { return tasks_.Get(index); }
  int TaskCount() const { return tasks_.Count(); }

  // The probe decoder, for the owner to inspect files with.
  TFFDecoder& Decoder() { return *decoder_; }

  // Properties.
  std::string LastError;
  bool StrictOptions = true;
  bool DeferOpening = false;
  bool Preview() const { return preview_; }
  void SetPreview(bool on);
  bool PreviewBitmap() const { return previewBitmap_; }
  void SetPreviewBitmap(bool on);
  int PreviewInterval() const { return previewInterval_; }
  void SetPreviewInterval(int milliseconds);
  int ProgressInterval() const { return progressInterval_; }
  void SetProgressInterval(int milliseconds);
  TThreadPriority ThreadPriority = tpNormal;
  std::atomic<bool> TriggerEventInMainThread{true};
  void SetReadTimeout(std::int32_t milliseconds) override;
  void SetWriteTimeout(std::int32_t milliseconds) override;

  // Events; assign while no task runs.
  void SetOnProgress(TEncProgressEvent handler);
  void SetOnTerminate(TTerminateEvent handler);
  void SetOnAudioInputHook(TEncAudioHookEvent handler);
  void SetOnAudioOutputHook(TEncAudioHookEvent handler);
  void SetOnBeforeFindStreamInfo(TEncBeforeFindStreamInfoEvent handler);
  void SetOnTaskStart(TEncTaskStartEvent handler);
  // The video and frame hooks of the outputs that ask for them
  // (TOutputOptions), always on the conversion thread.
  void SetOnVideoInputHook(TEncVideoHookEvent handler);
  void SetOnVideoOutputHook(TEncVideoHookEvent handler);
  void SetOnFrameInputHook(TEncFrameHookEvent handler);
  void SetOnFrameOutputHook(TEncFrameHookEvent handler);
  // Preview pictures while PreviewBitmap is on, every PreviewInterval at
  // most; on the main thread when TriggerEventInMainThread is on.
  void SetOnPreviewBitmap(TEncPreviewBitmapEvent handler);
  // Makes the preview windows of the tasks while Preview is on; without one
  // no window is shown. Set before the tasks are added.
  void SetPreviewSinkFactory(TPreviewSinkFactory factory);

  // Scheduling state (owner thread).
  bool Working() const { return working_; }
  bool Paused() const { return paused_; }
  bool AllDone() const { return allDone_; }
  int FinishedCount() const;

  // Dispatchers, called by the tasks on their threads (not virtual: a task
  // may still report while its encoder is being destroyed).
  void DispatchProgress(TConversionTask& task, const TProgressValues& values);
  void DispatchTerminate(TConversionTask& task);
  void DispatchAudioInputHook(TConversionTask& task, std::int64_t pts, void* frame, int size,
                              int sampleRate, int channels, int sampleFormat);
  void DispatchBeforeFindStreamInfo(TConversionTask& task, AVFormatContext* context);
  std::string DispatchTaskStart(TConversionTask& task, TInputOptions& input,
                                TOutputOptions& output);
  void DispatchAudioOutputHook(TConversionTask& task, std::int64_t pts, void* frame, int size,
                               int sampleRate, int channels, int sampleFormat);
  void DispatchPreviewBitmap(TConversionTask& task, const TBitmap& bitmap, std::int64_t pts);

 protected:
  // Appends a task whose files are open, with the dispatchers installed.
  int AppendTask(std::unique_ptr<TConversionTask> task);
  // Raises "Cannot %s while working." when working.
  void CheckNotWorking(const char* operation) const;
  void CheckLibrariesLoaded() const;
  void UnassignEvents();

 private:
  void StartNextTask();
  // The deferred task at the index, made from its descriptions; null when
  // there is none to make.
  TConversionTask* MakeWaitingTask(int index);
  std::unique_ptr<TFFmpeg> NewTask();
  void WireTask(TConversionTask& task);
  void AttachOutputHooks(TFFmpeg& task, const TOutputOptions& record);
  void AttachVideoHooks(TFFmpeg& task, const TOutputOptions& record);
  void AttachPreview(TFFmpeg& task);
  // info: the bitmap and time; its Update and StopHook come back filled.
  void DispatchVideoHook(const TEncVideoHookEvent TCustomEncoder::*handler, TConversionTask& task,
                         THookInfo& info);
  void DispatchFrameHook(const TEncFrameHookEvent TCustomEncoder::*handler, TConversionTask& task,
                         TFrameHookInfo& info);
  // Destroys the tasks whose end was delivered and whose threads have gone.
  void ReleaseEndedTasks();
  // Counts a task's end and passes it on; may start the next task or issue
  // the final event. Caller holds the termination lock.
  void NoteTaskEnd(const TTerminateInfo& info);
  // The ends of deferred tasks that a stop left unmade.
  void ReportWaitingTasksEnded();
  void ClearTaskList();
  void IssueFinalEvent();
  void Deliver(const std::function<void()>& call);
  void PostTerminate(const TTerminateInfo& info, bool releaseAfter);

  std::unique_ptr<TFFDecoder> decoder_;
  // Declared before the tasks: a task is destroyed before the threads it may run on.
  TWorkerPool workers_;
  TFFmpegList tasks_;
  bool preview_ = false;
  bool previewBitmap_ = false;
  int previewInterval_ = 100;
  int progressInterval_ = 500;

  // Scheduling state; the termination lock guards it while tasks run.
  mutable std::recursive_mutex terminateLock_;
  // Stop and ClearTasks never overlap: a Stop waits for a clearing on
  // another thread to end, and a ClearTasks asked while a Stop goes through
  // the tasks is left to the end of that Stop. Neither holds another lock
  // while it waits here.
  std::mutex stopStateMutex_;
  std::condition_variable stopStateChanged_;
  int stopping_ = 0;
  std::thread::id clearingThread_{};
  bool clearAfterStop_ = false;
  int finishedCount_ = 0;
  int nextTask_ = -1;
  int pendingCount_ = 0;
  bool finalPending_ = false;
  std::atomic<bool> allDone_{false};
  std::atomic<bool> limited_{false};
  std::atomic<bool> working_{false};
  std::atomic<bool> paused_{false};

  std::mutex progressLock_;
  std::mutex audioHookLock_;
  std::mutex eventsLock_;  // guards the handlers below
  TEncProgressEvent onProgress_;
  TTerminateEvent onTerminate_;
  TEncAudioHookEvent onAudioInputHook_;
  TEncAudioHookEvent onAudioOutputHook_;
  TEncBeforeFindStreamInfoEvent onBeforeFindStreamInfo_;
  TEncTaskStartEvent onTaskStart_;
  TEncVideoHookEvent onVideoInputHook_;
  TEncVideoHookEvent onVideoOutputHook_;
  TEncFrameHookEvent onFrameInputHook_;
  TEncFrameHookEvent onFrameOutputHook_;
  TEncPreviewBitmapEvent onPreviewBitmap_;
  TPreviewSinkFactory previewSinks_;
  std::mutex videoHookLock_;
  std::mutex frameHookLock_;
  std::mutex previewLock_;
  TPreviewInfo previewInfo_;
  std::mutex beforeFindStreamInfoLock_;
  TProgressInfo progressInfo_;

  // Descriptions of deferred tasks not yet made, by task index (guarded by
  // the termination lock), and the tasks whose end was delivered.
  struct TWaitingTask {
    TInputOptions Input;
    std::vector<TOutputOptions> Outputs;
  };
  std::vector<std::unique_ptr<TWaitingTask>> waiting_;
  std::mutex endedMutex_;
  std::deque<int> ended_;

  // Declared last: destroyed first, delivering what is still queued.
  std::unique_ptr<TTerminateQueue> terminateQueue_;
};

// The component as its owners use it.
class TFFEncoder : public TCustomEncoder {};

// The output option string with the hook and join switches spelled as the
// option table knows them, whatever their letter case: " -join " becomes
// " -Join " and so on; trimmed.
std::string CanonicalHookSwitches(const std::string& options);

// Bits per pixel of hook and preview bitmaps: 8, 15, 16, 24 or 32.
bool ValidHookBitsPerPixel(std::uint32_t bits);

}  // namespace qnb
