/*
 * Each carrier's constructor fills its one stored file from the data packed at build time: the
 * target file name, the content digest given as the store's version, and the file's mode. The two
 * programs get mode 0755, so they can be run; the library gets 0644.
 */
#include "store/carriers.h"

#include "store/carried_file.h"

namespace pagefold {

// Defined by the sources that qxstore-pack generates from the built tools.
extern const CarriedFile kCarriedJbig2Encoder;
extern const CarriedFile kCarriedPdfLibrary;
extern const CarriedFile kCarriedOcrHelper;

namespace {

constexpr mode_t kProgramMode = 0755;
constexpr mode_t kLibraryMode = 0644;

void Fill(TQxStoreFile& store, const CarriedFile& carried, mode_t mode) {
  store.SetDataFile(carried.dataFile);
  store.SetSoftVer(carried.contentDigest);
  store.SetFileMode(mode);
  store.SetFileData(carried.storedData);
}

}  // namespace

Tf_jbig2::Tf_jbig2() {
  Fill(QxStoreFile1, kCarriedJbig2Encoder, kProgramMode);
}

Tf_pdflibdll::Tf_pdflibdll() {
  Fill(QxStoreFile1, kCarriedPdfLibrary, kLibraryMode);
}

Tf_qxocr::Tf_qxocr() {
  Fill(QxStoreFile1, kCarriedOcrHelper, kProgramMode);
}

}  // namespace pagefold
