#include "processor/export_work_file.h"

#include "host/fatal_error.h"
#include "host/files.h"
#include "host/paths.h"
#include "processor/host_failure.h"
#include "processor/program_texts.h"

namespace kobu {

void ExportWorkFile::Write(std::string_view text) {
  try {
    if (!file_) {
      file_ =
          files_.Open(files_.NameForCreate(MapPath(kExportWorkFileName)), OpenMode::kCreateOrOpen);
      length_ = file_->Size();
    }
    file_->WriteAt(0, text);
    // Bytes of a longer text before stay behind the new one until cut off.
    if (length_ > text.size()) file_->Truncate(text.size());
    length_ = text.size();
  } catch (const FatalError& error) {
    file_.reset();                                    // what the file holds now is not known
    throw HostFailure(error.number(), error.what());  // the working directory's, not the request's
  }
}

void ExportWorkFile::Delete() {
  file_.reset();
  AsHostFailure([&] { DeleteIfExists(files_, MapPath(kExportWorkFileName)); });
}

}  // namespace kobu
