#include "processor/received_marker.h"

#include <algorithm>
#include <exception>
#include <optional>

#include "common/stored_message.h"
#include "host/fatal_error.h"
#include "processor/reply_writer.h"

namespace kobu {

ReceivedMarker::ReceivedMarker(FileSystem& files, std::vector<TakenMessage> taken)
    : files_(files), taken_(std::move(taken)) {
  std::sort(taken_.begin(), taken_.end(),
            [](const TakenMessage& a, const TakenMessage& b) { return a.number < b.number; });
  complete_.resize(taken_.size());
  done_.resize(taken_.size());
  for (std::size_t i = 0; i < taken_.size(); ++i) complete_[i] = !taken_[i].has_records;
}

const TakenMessage* ReceivedMarker::Find(int number) const {
  auto found = std::lower_bound(
      taken_.begin(), taken_.end(), number,
      [](const TakenMessage& message, int wanted) { return message.number < wanted; });
  return found != taken_.end() && found->number == number ? &*found : nullptr;
}

bool ReceivedMarker::all_done() const {
  return std::all_of(done_.begin(), done_.end(), [](bool done) { return done; });
}

void ReceivedMarker::RecordStarts(int message_number) {
  if (message_number == current_message_) return;
  if (const TakenMessage* found = current_message_ != 0 ? Find(current_message_) : nullptr) {
    complete_[static_cast<std::size_t>(found - taken_.data())] = true;
  }
  current_message_ = message_number;
}

void ReceivedMarker::MarkCompleted() {
  bool any = false;
  for (std::size_t i = 0; i < taken_.size(); ++i) {
    if (!complete_[i] || done_[i]) continue;
    std::optional<MessageFile> file;
    try {
      // Never through a symbolic link or other file that took its place; the
      // scan opened it as a regular file.
      file = MessageFile::OpenToTake(files_, taken_[i].file, true);
    } catch (const FatalError& error) {
      if (error.number() != kErrorBadFileName) throw;
    }
    // A file gone since the scan, or cut short (no message now), is passed by.
    std::optional<MessageHeaderBytes> header_bytes;
    if (file) header_bytes = ReadMessageHeaderBytes(*file);
    if (header_bytes) {
      MarkReceived(*file, *header_bytes);
      file->Close();
      marked_.push_back(taken_[i].number);
      any = true;
    }
    done_[i] = true;
  }
  // A mark lost in a power cut would repeat more than one batch.
  if (any) files_.SyncFileSystem(taken_.front().file.parent_path());
}

void ReceivedMarker::Finish() {
  RecordStarts(0);
  MarkCompleted();
}

AnswerBatches::AnswerBatches(ReplyWriter& writer, ReceivedMarker* marker, Clock& clock)
    : writer_(writer),
      marker_(marker),
      clock_(clock),
      batch_start_(clock.SteadySeconds()),
      uncaught_at_start_(std::uncaught_exceptions()) {}

AnswerBatches::~AnswerBatches() {
  if (finished_ || std::uncaught_exceptions() <= uncaught_at_start_) return;
  // The loop ends by a failure: keep what is complete, so that the next run
  // does not send it again. A second failure here changes nothing of the
  // first one, which the handler reports.
  try {
    Checkpoint();
  } catch (...) {
  }
}

void AnswerBatches::RecordStarts(int message_number) {
  if (marker_ != nullptr) marker_->RecordStarts(message_number);
  if (clock_.SteadySeconds() - batch_start_ < kBatchSeconds) return;
  Checkpoint();
  batch_start_ = clock_.SteadySeconds();
}

void AnswerBatches::Finish() {
  if (marker_ != nullptr) marker_->RecordStarts(0);
  Checkpoint();
  finished_ = true;
}

void AnswerBatches::Stop() {
  Checkpoint();
  finished_ = true;
}

void AnswerBatches::Checkpoint() {
  if (sync_failed_) return;
  try {
    writer_.SyncReplies();
  } catch (...) {
    sync_failed_ = true;
    throw;
  }
  if (marker_ != nullptr) marker_->MarkCompleted();
}

}  // namespace kobu
