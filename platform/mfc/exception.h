// The class library's exception base. Exceptions are thrown as pointers
// (`throw new CFileException(...)`) and caught as pointers; the catcher calls
// Delete().
#pragma once

#include "kernel/types.h"

class CException {
 public:
  explicit CException(BOOL bAutoDelete = TRUE) : m_bAutoDelete(bAutoDelete) {}
  virtual ~CException() = default;
  CException(const CException&) = delete;
  CException& operator=(const CException&) = delete;

  // Frees an exception made on the heap (the usual case); a stack one stays.
  void Delete() {
    if (m_bAutoDelete) delete this;
  }
  // The message of the exception, cut to nMaxError characters with its end.
  virtual BOOL GetErrorMessage(LPTSTR lpszError, UINT nMaxError, PUINT pnHelpContext = nullptr) const;

 protected:
  BOOL m_bAutoDelete;
};
