#pragma once

#include "store/qx_store_file.h"

// The carriers of the tools that the program writes to disk when they are needed. Each holds one
// stored file, filled from the data packed into the program at build time.
namespace pagefold {

class Tf_jbig2 {
 public:
  Tf_jbig2();
  TQxStoreFile QxStoreFile1;
};

class Tf_pdflibdll {
 public:
  Tf_pdflibdll();
  TQxStoreFile QxStoreFile1;
};

class Tf_qxocr {
 public:
  Tf_qxocr();
  TQxStoreFile QxStoreFile1;
};

}  // namespace pagefold
