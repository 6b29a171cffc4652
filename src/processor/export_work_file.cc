#include "processor/export_work_file.h"

#include <utility>

#include "host/fatal_error.h"
#include "host/files.h"
#include "host/paths.h"
#include "processor/host_failure.h"
#include "processor/program_texts.h"

namespace kobu {

void ExportWorkFile::Write(std::string_view text) {
  wanted_ = Wanted::kText;
  text_.assign(text);
}

void ExportWorkFile::Delete() {
  wanted_ = Wanted::kGone;
  text_.clear();
}

void ExportWorkFile::Flush() {
  const Wanted wanted = std::exchange(wanted_, Wanted::kAsItIs);
  if (wanted == Wanted::kGone) {
    file_.reset();
    AsHostFailure([&] { DeleteIfExists(files_, MapPath(kExportWorkFileName)); });
    return;
  }
  if (wanted != Wanted::kText) return;
  try {
    if (!file_) {
      file_ =
          files_.Open(files_.NameForCreate(MapPath(kExportWorkFileName)), OpenMode::kCreateOrOpen);
      length_ = file_->Size();
    }
    file_->WriteAt(0, text_);
    // Bytes of a longer text before stay behind the new one until cut off.
    if (length_ > text_.size()) file_->Truncate(text_.size());
    length_ = text_.size();
  } catch (const FatalError& error) {
    file_.reset();                                    // what the file holds now is not known
    throw HostFailure(error.number(), error.what());  // the working directory's, not the request's
  }
}

}  // namespace kobu
