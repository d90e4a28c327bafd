/*
 * Implements file access for the class library in two forms: CFile works on a platform file
 * handle, and CStdioFile on a buffered C stream with text line reading and writing. Both translate
 * open flags into the lower layer's terms, remember the file's name for error reports, and use
 * m_bCloseOnDelete to record whether the destructor should close. Failures of the lower layer
 * become a CFileException that carries a portable cause, the platform error code and the name.
 * Open returns FALSE and fills the caller's exception object, while most other operations throw.
 * Close reports a failure, whereas Abort drops the file silently and so suits destructors.
 */
#include "mfc/cfile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "kernel/devroot.h"
#include "kernel/errors.h"
#include "kernel/files.h"
#include "kernel/object.h"
#if __has_include("kernel/strings.h")
#include "kernel/strings.h"
// Chosen at build time: with the strings header, 8-bit text uses the unit's code page; without it,
// the helpers below fall back to UTF-8.
#define HU_HAVE_CODE_PAGES 1
#endif

namespace {

// Indexed by the cause number, so the order must match the cause enumeration, from none up to
// endOfFile.
const char* const kCauseNames[] = {"none",           "genericException", "fileNotFound", "badPath",
                                   "tooManyOpenFiles", "accessDenied",   "invalidFile",  "removeCurrentDir",
                                   "directoryFull",  "badSeek",          "hardIO",       "sharingViolation",
                                   "lockViolation",  "diskFull",         "endOfFile"};

// max counts the terminator, so at most max - 1 characters are copied: "badPath" with max 5 gives
// "badP". A shortened message still returns TRUE; only a missing or zero-sized buffer gives FALSE.
BOOL CopyMessage(const std::u16string& text, LPTSTR out, UINT max) {
  if (!out || max == 0) return FALSE;
  size_t n = std::min<size_t>(text.size(), max - 1);
  std::copy(text.begin(), text.begin() + static_cast<ptrdiff_t>(n), out);
  out[n] = 0;
  return TRUE;
}

// 8-bit text of the unit's code page and back.
std::u16string FromAnsi(const std::string& s) {
#ifdef HU_HAVE_CODE_PAGES
  // The conversion call treats a zero length as an error, so empty text is answered here.
  if (s.empty()) return {};
  // The first call only measures and the second fills. The explicit length keeps a terminator out
  // of the count, and a failed measurement yields an empty string.
  int n = MultiByteToWideChar(CP_ACP, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::u16string out(static_cast<size_t>(n > 0 ? n : 0), u'\0');
  if (n > 0) MultiByteToWideChar(CP_ACP, 0, s.data(), static_cast<int>(s.size()), out.data(), n);
  return out;
#else
  return platform::FromUtf8(s);
#endif
}

// Mirrors FromAnsi in the other direction, with the same measure-then-fill pair. A code page can't
// hold every character, so a round trip may lose some.
std::string ToAnsi(std::u16string_view s) {
#ifdef HU_HAVE_CODE_PAGES
  if (s.empty()) return {};
  int n = WideCharToMultiByte(CP_ACP, 0, s.data(), static_cast<int>(s.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
  if (n > 0) WideCharToMultiByte(CP_ACP, 0, s.data(), static_cast<int>(s.size()), out.data(), n, nullptr, nullptr);
  return out;
#else
  return platform::ToUtf8(s);
#endif
}

// Used when a stream open fails and leaves only errno. The result goes on through
// OsErrorToException: ENOENT becomes ERROR_FILE_NOT_FOUND and then fileNotFound, while an unlisted
// value ends as hardIO.
LONG ErrnoToOsError(int e) {
  switch (e) {
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case EACCES:
    case EPERM: return ERROR_ACCESS_DENIED;
    case ENOSPC: return ERROR_DISK_FULL;
    case EINVAL: return ERROR_NEGATIVE_SEEK;
    case EBADF: return ERROR_INVALID_HANDLE;
    default: return ERROR_GEN_FAILURE;
  }
}

}  // namespace

// --- Exceptions ---------------------------------------------------------------------

BOOL CException::GetErrorMessage(LPTSTR lpszError, UINT nMaxError, PUINT pnHelpContext) const {
  // The base class has no text to offer: it clears both outputs so the caller never reads stale
  // data, and returns FALSE.
  if (pnHelpContext) *pnHelpContext = 0;
  if (lpszError && nMaxError) lpszError[0] = 0;
  return FALSE;
}

CFileException::CFileException(int cause, LONG lOsError, LPCTSTR lpszArchiveName)
    : m_cause(cause), m_lOsError(lOsError), m_strFileName(lpszArchiveName ? lpszArchiveName : u"") {}

// Many platform codes fold into one cause, so the mapping can't be reversed; ERROR_FILE_EXISTS and
// ERROR_DIR_NOT_EMPTY both become accessDenied. Code that needs the exact reason should read
// m_lOsError. An unlisted code becomes genericException.
int CFileException::OsErrorToException(LONG e) {
  switch (e) {
    case ERROR_SUCCESS: return none;
    case ERROR_FILE_NOT_FOUND: return fileNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE: return badPath;
    case ERROR_TOO_MANY_OPEN_FILES: return tooManyOpenFiles;
    case ERROR_ACCESS_DENIED:
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
    case ERROR_CANNOT_MAKE:
    case ERROR_DIR_NOT_EMPTY: return accessDenied;
    case ERROR_INVALID_HANDLE: return invalidFile;
    case ERROR_CURRENT_DIRECTORY: return removeCurrentDir;
    case ERROR_NO_MORE_FILES: return directoryFull;
    case ERROR_SEEK:
    case ERROR_NEGATIVE_SEEK: return badSeek;
    case ERROR_WRITE_PROTECT:
    case ERROR_NOT_READY:
    case ERROR_WRITE_FAULT:
    case ERROR_READ_FAULT:
    case ERROR_GEN_FAILURE:
    case ERROR_DEVICE_REMOVED: return hardIO;
    case ERROR_SHARING_VIOLATION: return sharingViolation;
    case ERROR_LOCK_VIOLATION: return lockViolation;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return diskFull;
    case ERROR_HANDLE_EOF: return endOfFile;
    default: return genericException;
  }
}

void CFileException::ThrowOsError(LONG lOsError, LPCTSTR lpszFileName) {
  // Thrown as a pointer to a heap object, so handlers must catch CFileException* and dispose of
  // it; a catch by reference won't match.
  throw new CFileException(OsErrorToException(lOsError), lOsError, lpszFileName);
}

BOOL CFileException::GetErrorMessage(LPTSTR lpszError, UINT nMaxError, PUINT pnHelpContext) const {
  if (pnHelpContext) *pnHelpContext = 0;
  // The range check guards the table, since the constructor accepts any integer as cause. The text
  // is the cause's name, then the file's if known, as in "fileNotFound: a.txt".
  std::string name = (m_cause >= 0 && m_cause <= endOfFile) ? kCauseNames[m_cause] : "genericException";
  std::u16string text = platform::FromUtf8(name);
  if (!m_strFileName.empty()) text += u": " + m_strFileName;
  return CopyMessage(text, lpszError, nMaxError);
}

void AfxThrowFileException(int cause, LONG lOsError, LPCTSTR lpszFileName) {
  throw new CFileException(cause, lOsError, lpszFileName);
}

// --- CFile ------------------------------------------------------------------------------

const HANDLE CFile::hFileNull = INVALID_HANDLE_VALUE;

CFile::CFile() : m_hFile(hFileNull), m_bCloseOnDelete(FALSE) {}

// Wraps a handle without taking ownership: the destructor leaves it open, though an explicit Close
// or Abort still closes it.
CFile::CFile(HANDLE hFile) : m_hFile(hFile), m_bCloseOnDelete(FALSE) {}

CFile::CFile(LPCTSTR lpszFileName, UINT nOpenFlags) : m_hFile(hFileNull), m_bCloseOnDelete(FALSE) {
  CFileException e;
  // A constructor can't return FALSE, so the details Open put into e are thrown as a new heap
  // exception, which keeps its own copy of the name.
  if (!Open(lpszFileName, nOpenFlags, &e)) AfxThrowFileException(e.m_cause, e.m_lOsError, e.m_strFileName.c_str());
}

CFile::~CFile() {
  // Abort rather than Close, because Close may throw and a destructor must not.
  if (m_hFile != hFileNull && m_bCloseOnDelete) Abort();
}

BOOL CFile::Open(LPCTSTR lpszFileName, UINT nOpenFlags, CFileException* pError) {
  // Reopening drops the previous file first, without reporting a failure to close it.
  if (m_hFile != hFileNull) Abort();
  m_strFileName = lpszFileName ? lpszFileName : u"";
  DWORD access;
  // The low two bits hold the access mode as a number, not as separate flags, so they are compared
  // as a whole. The unused combination falls back to reading.
  switch (nOpenFlags & 3) {
    case modeRead: access = GENERIC_READ; break;
    case modeWrite: access = GENERIC_WRITE; break;
    case modeReadWrite: access = GENERIC_READ | GENERIC_WRITE; break;
    default: access = GENERIC_READ; break;
  }
  DWORD share;
  switch (nOpenFlags & 0x70) {
    case shareDenyWrite: share = FILE_SHARE_READ; break;
    case shareDenyRead: share = FILE_SHARE_WRITE; break;
    case shareDenyNone: share = FILE_SHARE_READ | FILE_SHARE_WRITE; break;
    // No sharing is the default, so an open without a share flag fails if the file is already open
    // elsewhere, and blocks later opens.
    default: share = 0; break;  // shareCompat and shareExclusive
  }
  DWORD creation = OPEN_EXISTING;
  // modeNoTruncate matters only together with modeCreate: the pair keeps an existing file's
  // contents, while modeCreate alone empties it. Without modeCreate the file must already exist.
  if (nOpenFlags & modeCreate) creation = (nOpenFlags & modeNoTruncate) ? OPEN_ALWAYS : CREATE_ALWAYS;
  HANDLE h = CreateFileW(m_strFileName.c_str(), access, share, nullptr, creation, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    // Read at once, before another platform call can replace the error code.
    LONG err = static_cast<LONG>(GetLastError());
    if (pError) {
      pError->m_cause = CFileException::OsErrorToException(err);
      pError->m_lOsError = err;
      pError->m_strFileName = m_strFileName;
    }
    return FALSE;
  }
  m_hFile = h;
  // This object opened the handle, so the destructor must now close it.
  m_bCloseOnDelete = TRUE;
  return TRUE;
}

// Returns the number of bytes read, which may be less than nCount. End of file is a count of 0,
// not an exception, so callers must check the result.
UINT CFile::Read(void* lpBuf, UINT nCount) {
  if (nCount == 0) return 0;
  DWORD got = 0;
  if (!ReadFile(m_hFile, lpBuf, nCount, &got, nullptr))
    CFileException::ThrowOsError(static_cast<LONG>(GetLastError()), m_strFileName.c_str());
  return got;
}

void CFile::Write(const void* lpBuf, UINT nCount) {
  if (nCount == 0) return;
  DWORD put = 0;
  if (!WriteFile(m_hFile, lpBuf, nCount, &put, nullptr))
    CFileException::ThrowOsError(static_cast<LONG>(GetLastError()), m_strFileName.c_str());
  // A write can succeed yet store fewer bytes than asked; that is reported as a full disk, so a
  // normal return means everything was accepted.
  if (put < nCount) AfxThrowFileException(CFileException::diskFull, ERROR_DISK_FULL, m_strFileName.c_str());
}

ULONGLONG CFile::Seek(LONGLONG lOff, UINT nFrom) {
  // The 64-bit offset travels as two halves: 0x100000005 goes as high 1 and low 5. SetFilePointer
  // writes the new upper half back into high.
  LONG high = static_cast<LONG>(lOff >> 32);
  DWORD low = SetFilePointer(m_hFile, static_cast<LONG>(lOff & 0xFFFFFFFF), &high, nFrom);
  // INVALID_SET_FILE_POINTER is also a valid low half, for example at position 0xFFFFFFFF, so only
  // the last error tells a failure from such a position.
  if (low == INVALID_SET_FILE_POINTER && GetLastError() != ERROR_SUCCESS)
    CFileException::ThrowOsError(static_cast<LONG>(GetLastError()), m_strFileName.c_str());
  // The step through DWORD keeps a high half with its top bit set from being sign-extended.
  return (static_cast<ULONGLONG>(static_cast<DWORD>(high)) << 32) | low;
}

ULONGLONG CFile::GetPosition() const {
  LONG high = 0;
  // Moving by zero from the current position reports the position without changing it.
  DWORD low = SetFilePointer(m_hFile, 0, &high, FILE_CURRENT);
  if (low == INVALID_SET_FILE_POINTER && GetLastError() != ERROR_SUCCESS)
    CFileException::ThrowOsError(static_cast<LONG>(GetLastError()), m_strFileName.c_str());
  return (static_cast<ULONGLONG>(static_cast<DWORD>(high)) << 32) | low;
}

ULONGLONG CFile::GetLength() const {
  DWORD high = 0;
  DWORD low = GetFileSize(m_hFile, &high);
  // As with Seek, the low half of a real size may equal the error value, so the last error
  // decides.
  if (low == INVALID_FILE_SIZE && GetLastError() != ERROR_SUCCESS)
    CFileException::ThrowOsError(static_cast<LONG>(GetLastError()), m_strFileName.c_str());
  return (static_cast<ULONGLONG>(high) << 32) | low;
}

void CFile::SetLength(ULONGLONG dwNewLen) {
  // SetEndOfFile cuts or extends at the file pointer, so the seek has to come first. The position
  // is left at the new end, and a caller that needs the old one must save it.
  Seek(static_cast<LONGLONG>(dwNewLen), begin);
  if (!SetEndOfFile(m_hFile)) CFileException::ThrowOsError(static_cast<LONG>(GetLastError()), m_strFileName.c_str());
}

void CFile::Flush() {
  // Nothing is open, so there is nothing to flush and no error to raise.
  if (m_hFile == hFileNull) return;
  if (!FlushFileBuffers(m_hFile))
    CFileException::ThrowOsError(static_cast<LONG>(GetLastError()), m_strFileName.c_str());
}

void CFile::Close() {
  BOOL ok = TRUE;
  if (m_hFile != hFileNull) ok = CloseHandle(m_hFile);
  // The members are reset before the throw, so the destructor won't close the same handle again.
  // Closing a file that isn't open does nothing.
  m_hFile = hFileNull;
  m_bCloseOnDelete = FALSE;
  if (!ok) CFileException::ThrowOsError(static_cast<LONG>(GetLastError()), m_strFileName.c_str());
}

// Ignores the result of CloseHandle and never throws; calling it again has no effect.
void CFile::Abort() {
  if (m_hFile != hFileNull) CloseHandle(m_hFile);
  m_hFile = hFileNull;
  m_bCloseOnDelete = FALSE;
}

std::u16string CFile::GetFileName() const {
  // Either slash ends the directory part: "\Temp\a.txt" gives "a.txt". A name without a separator
  // is returned whole, and one that ends in a separator gives an empty string.
  size_t cut = m_strFileName.find_last_of(u"\\/");
  return cut == std::u16string::npos ? m_strFileName : m_strFileName.substr(cut + 1);
}

void CFile::Remove(LPCTSTR lpszFileName) {
  if (!DeleteFileW(lpszFileName)) CFileException::ThrowOsError(static_cast<LONG>(GetLastError()), lpszFileName);
}

void CFile::Rename(LPCTSTR lpszOldName, LPCTSTR lpszNewName) {
  // A failure is reported under the old name, even when the new one caused it.
  if (!MoveFileW(lpszOldName, lpszNewName)) CFileException::ThrowOsError(static_cast<LONG>(GetLastError()), lpszOldName);
}

// --- CStdioFile ---------------------------------------------------------------------------

CStdioFile::CStdioFile() : m_pStream(nullptr) {}

// The stream stays the caller's: m_bCloseOnDelete remains FALSE, so neither the destructor nor
// Abort closes it, but Close does.
CStdioFile::CStdioFile(FILE* pOpenStream) : m_pStream(pOpenStream) {}

CStdioFile::CStdioFile(LPCTSTR lpszFileName, UINT nOpenFlags) : m_pStream(nullptr) {
  CFileException e;
  if (!Open(lpszFileName, nOpenFlags, &e)) AfxThrowFileException(e.m_cause, e.m_lOsError, e.m_strFileName.c_str());
}

CStdioFile::~CStdioFile() {
  // Runs before the base destructor, which knows only the handle and not the stream.
  if (m_pStream && m_bCloseOnDelete) Abort();
}

BOOL CStdioFile::Open(LPCTSTR lpszFileName, UINT nOpenFlags, CFileException* pError) {
  if (m_pStream) Abort();
  m_strFileName = lpszFileName ? lpszFileName : u"";
  // The stdio mode the class library builds from the flags.
  std::u16string mode;
  // Examples: modeRead gives "rt", modeReadWrite "r+t", modeCreate with modeWrite "wt", and
  // modeCreate with modeReadWrite "w+t". modeWrite alone gives "at", so its writes go to the end
  // of the file whatever the position.
  if (nOpenFlags & modeCreate)
    mode = (nOpenFlags & modeNoTruncate) ? u"a" : u"w";
  else
    mode = (nOpenFlags & modeWrite) ? u"a" : u"r";
  // Adds the missing direction: reading modes gain writing for modeReadWrite, and the w and a
  // modes gain reading unless plain modeWrite was asked for.
  if ((mode[0] == u'r' && (nOpenFlags & modeReadWrite)) || (mode[0] != u'r' && !(nOpenFlags & modeWrite)))
    mode += u'+';
  mode += (nOpenFlags & typeBinary) ? u'b' : u't';
  // Cleared first so that an error left by an earlier call isn't taken for this one's. If the open
  // fails and the code is still zero, errno supplies the reason.
  SetLastError(ERROR_SUCCESS);
  m_pStream = _wfopen(m_strFileName.c_str(), mode.c_str());
  if (!m_pStream) {
    LONG err = static_cast<LONG>(GetLastError());
    if (err == ERROR_SUCCESS) err = ErrnoToOsError(errno);
    if (pError) {
      pError->m_cause = CFileException::OsErrorToException(err);
      pError->m_lOsError = err;
      pError->m_strFileName = m_strFileName;
    }
    return FALSE;
  }
  m_bCloseOnDelete = TRUE;
  return TRUE;
}

UINT CStdioFile::Read(void* lpBuf, UINT nCount) {
  if (nCount == 0) return 0;
  if (!m_pStream) AfxThrowFileException(CFileException::invalidFile, ERROR_INVALID_HANDLE, m_strFileName.c_str());
  size_t n = fread(lpBuf, 1, nCount, m_pStream);
  // Bytes that arrived before an error are still returned; only an empty read with the error flag
  // set throws. Clearing the flag lets a later read start afresh.
  if (n == 0 && ferror(m_pStream)) {
    clearerr(m_pStream);
    AfxThrowFileException(CFileException::hardIO, ERROR_READ_FAULT, m_strFileName.c_str());
  }
  return static_cast<UINT>(n);
}

void CStdioFile::Write(const void* lpBuf, UINT nCount) {
  if (!m_pStream) AfxThrowFileException(CFileException::invalidFile, ERROR_INVALID_HANDLE, m_strFileName.c_str());
  // The stream is buffered, so success means the bytes were accepted, not that they reached the
  // disk. A full disk may show up only in Flush or Close.
  if (fwrite(lpBuf, 1, nCount, m_pStream) != nCount)
    AfxThrowFileException(CFileException::diskFull, ERROR_DISK_FULL, m_strFileName.c_str());
}

ULONGLONG CStdioFile::Seek(LONGLONG lOff, UINT nFrom) {
  if (!m_pStream) AfxThrowFileException(CFileException::invalidFile, ERROR_INVALID_HANDLE, m_strFileName.c_str());
  // Any origin other than begin or current counts as the end.
  int whence = nFrom == begin ? SEEK_SET : nFrom == current ? SEEK_CUR : SEEK_END;
  if (fseeko(m_pStream, static_cast<off_t>(lOff), whence) != 0)
    AfxThrowFileException(CFileException::badSeek, ERROR_NEGATIVE_SEEK, m_strFileName.c_str());
  return GetPosition();
}

ULONGLONG CStdioFile::GetPosition() const {
  if (!m_pStream) AfxThrowFileException(CFileException::invalidFile, ERROR_INVALID_HANDLE, m_strFileName.c_str());
  off_t at = ftello(m_pStream);
  if (at < 0) AfxThrowFileException(CFileException::badSeek, ERROR_SEEK, m_strFileName.c_str());
  return static_cast<ULONGLONG>(at);
}

ULONGLONG CStdioFile::GetLength() const {
  if (!m_pStream) AfxThrowFileException(CFileException::invalidFile, ERROR_INVALID_HANDLE, m_strFileName.c_str());
  // The size is found by seeking to the end, so the position is saved and put back. The size is
  // checked only after that, so an error there doesn't leave the stream at the end.
  off_t at = ftello(m_pStream);
  fseeko(m_pStream, 0, SEEK_END);
  off_t size = ftello(m_pStream);
  fseeko(m_pStream, at, SEEK_SET);
  if (size < 0) AfxThrowFileException(CFileException::badSeek, ERROR_SEEK, m_strFileName.c_str());
  return static_cast<ULONGLONG>(size);
}

void CStdioFile::SetLength(ULONGLONG) {
  // Changing the length isn't supported on a stream, so this throws whatever the argument.
  AfxThrowFileException(CFileException::genericException, ERROR_NOT_SUPPORTED, m_strFileName.c_str());
}

void CStdioFile::Flush() {
  if (m_pStream && fflush(m_pStream) != 0)
    AfxThrowFileException(CFileException::diskFull, ERROR_DISK_FULL, m_strFileName.c_str());
}

void CStdioFile::Close() {
  // fclose writes out what is still buffered, so this may be the first sign of a failed write. The
  // stream is gone even when fclose fails, hence the pointer is cleared before the throw.
  int r = m_pStream ? fclose(m_pStream) : 0;
  m_pStream = nullptr;
  m_bCloseOnDelete = FALSE;
  if (r != 0) AfxThrowFileException(CFileException::diskFull, ERROR_DISK_FULL, m_strFileName.c_str());
}

void CStdioFile::Abort() {
  // A borrowed stream is only let go, not closed.
  if (m_pStream && m_bCloseOnDelete) fclose(m_pStream);
  m_pStream = nullptr;
  m_bCloseOnDelete = FALSE;
}

// Returns lpsz, or null at end of file. The newline stays in the text, so "ab" and a newline come
// back as three characters plus the terminator; nMax counts that terminator.
LPTSTR CStdioFile::ReadString(LPTSTR lpsz, UINT nMax) {
  if (!lpsz || nMax == 0) return nullptr;
  if (!m_pStream) AfxThrowFileException(CFileException::invalidFile, ERROR_INVALID_HANDLE, m_strFileName.c_str());
  // Bytes up to and with the line's end, converted, then cut to what fits.
  std::string bytes;
  int c;
  while ((c = fgetc(m_pStream)) != EOF) {
    bytes += static_cast<char>(c);
    if (c == '\n') break;
    if (bytes.size() >= nMax - 1 && (static_cast<unsigned char>(bytes.back()) < 0x80)) break;
  }
  // Nothing was read, so this is either a read error or the end of the file. A blank line isn't
  // mistaken for it, because its newline is in bytes.
  if (bytes.empty()) {
    if (ferror(m_pStream)) AfxThrowFileException(CFileException::hardIO, ERROR_READ_FAULT, m_strFileName.c_str());
    return nullptr;
  }
  std::u16string text = FromAnsi(bytes);
  if (text.size() > nMax - 1) text.resize(nMax - 1);
  std::copy(text.begin(), text.end(), lpsz);
  lpsz[text.size()] = 0;
  return lpsz;
}

// Reads a whole line of any length and, unlike the buffer form, drops the newline.
BOOL CStdioFile::ReadString(std::u16string& rString) {
  rString.clear();
  if (!m_pStream) AfxThrowFileException(CFileException::invalidFile, ERROR_INVALID_HANDLE, m_strFileName.c_str());
  std::string bytes;
  int c;
  bool any = false;
  while ((c = fgetc(m_pStream)) != EOF) {
    // Set before the newline test, so a blank line returns TRUE with an empty string, while end of
    // file returns FALSE. A last line without a newline also returns TRUE.
    any = true;
    if (c == '\n') break;
    bytes += static_cast<char>(c);
  }
  // Converted only once the line is complete, so a multi-byte character is never split between two
  // conversions.
  rString = FromAnsi(bytes);
  return any ? TRUE : FALSE;
}

void CStdioFile::WriteString(LPCTSTR lpsz) {
  if (!lpsz) AfxThrowFileException(CFileException::badPath, ERROR_INVALID_PARAMETER, m_strFileName.c_str());
  if (!m_pStream) AfxThrowFileException(CFileException::invalidFile, ERROR_INVALID_HANDLE, m_strFileName.c_str());
  // Converted to 8-bit text first, so the byte count may differ from the character count. Neither
  // a terminator nor a newline is added; callers put line ends into the text.
  std::string bytes = ToAnsi(lpsz);
  if (fwrite(bytes.data(), 1, bytes.size(), m_pStream) != bytes.size())
    AfxThrowFileException(CFileException::diskFull, ERROR_DISK_FULL, m_strFileName.c_str());
}
