#include "store/carriers.h"

#include "store/carried_file.h"

namespace pagefold {

// Defined by the sources that qxstore-pack generates from the built tools.
extern const CarriedFile kCarriedJbig2Encoder;
extern const CarriedFile kCarriedPdfLibrary;
extern const CarriedFile kCarriedOcrHelper;

namespace {

void Fill(TQxStoreFile& store, const CarriedFile& carried) {
  store.SetDataFile(carried.dataFile);
  store.SetSoftVer(carried.softVer);
  store.SetFileData(carried.storedData);
}

}  // namespace

Tf_jbig2::Tf_jbig2() {
  Fill(QxStoreFile1, kCarriedJbig2Encoder);
}

Tf_pdflibdll::Tf_pdflibdll() {
  Fill(QxStoreFile1, kCarriedPdfLibrary);
}

Tf_qxocr::Tf_qxocr() {
  Fill(QxStoreFile1, kCarriedOcrHelper);
}

}  // namespace pagefold
