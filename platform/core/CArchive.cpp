#include "platform/core/CArchive.h"

#include <algorithm>
#include <cstring>

#include "platform/core/CodePage.h"

namespace {
// String length prefixes of the class library's archive format.
constexpr BYTE kByteLengthEscape = 0xFF;
constexpr WORD kWordLengthEscape = 0xFFFF;
constexpr WORD kUnicodeMarker = 0xFFFE;
constexpr DWORD kDwordLengthEscape = 0xFFFFFFFF;
constexpr WORD kCountEscape = 0xFFFF;
}  // namespace

CArchive::CArchive(CFile* file, UINT mode, int bufferSize, void* /*buffer*/)
    : m_file(file),
      m_loading((mode & load) != 0),
      m_flushOnDelete((mode & bNoFlushOnDelete) == 0),
      m_bufferCapacity(static_cast<size_t>(std::max(bufferSize, 128)))
{
    if (!file) throw CInvalidArgException("archive without a file");
    m_buffer.reserve(m_bufferCapacity);
}

CArchive::~CArchive()
{
    if (!m_closed && m_flushOnDelete) {
        try {
            Flush();
        } catch (...) {
            // A destructor must not throw; callers that care call Close() and see the error.
        }
    }
}

void CArchive::CheckLoading() const
{
    if (!m_loading) throw CArchiveException(CArchiveException::writeOnly, m_file->GetFilePath());
}

void CArchive::CheckStoring() const
{
    if (m_loading) throw CArchiveException(CArchiveException::readOnly, m_file->GetFilePath());
}

void CArchive::ThrowEndOfFile() const { throw CArchiveException(CArchiveException::endOfFile, m_file->GetFilePath()); }

void CArchive::FlushOutput()
{
    if (!m_buffer.empty()) {
        m_file->Write(m_buffer.data(), static_cast<UINT>(m_buffer.size()));
        m_buffer.clear();
    }
}

void CArchive::GiveBackInput()
{
    const size_t unread = m_buffer.size() - m_readPos;
    if (unread) m_file->Seek(-static_cast<LONGLONG>(unread), CFile::current);
    m_buffer.clear();
    m_readPos = 0;
}

CFile* CArchive::GetFile()
{
    Flush();
    return m_file;
}

// Loading: the input read ahead is given back, so the file stands where the reader does (code
// that reads on from the file after the archive relies on it).
void CArchive::Flush()
{
    if (m_loading) {
        GiveBackInput();
    } else {
        FlushOutput();
    }
}

void CArchive::Close()
{
    if (m_closed) return;
    Flush();
    m_closed = true;
}

void CArchive::Abort()
{
    m_buffer.clear();
    m_readPos = 0;
    m_closed = true;
}

size_t CArchive::FillInput()
{
    m_buffer.erase(m_buffer.begin(), m_buffer.begin() + static_cast<std::ptrdiff_t>(m_readPos));
    m_readPos = 0;
    const size_t have = m_buffer.size();
    m_buffer.resize(m_bufferCapacity);
    const UINT got = m_file->Read(m_buffer.data() + have, static_cast<UINT>(m_bufferCapacity - have));
    m_buffer.resize(have + got);
    return got;
}

UINT CArchive::Read(void* buffer, UINT count)
{
    CheckLoading();
    auto* out = static_cast<BYTE*>(buffer);
    size_t done = 0;
    // Serve from the buffer first, then large reads go straight to the file.
    const size_t buffered = std::min<size_t>(count, m_buffer.size() - m_readPos);
    if (buffered) {
        std::memcpy(out, m_buffer.data() + m_readPos, buffered);
        m_readPos += buffered;
        done = buffered;
    }
    if (done == count) return count;
    if (count - done >= m_bufferCapacity) {
        return static_cast<UINT>(done + m_file->Read(out + done, static_cast<UINT>(count - done)));
    }
    while (done < count && FillInput() > 0) {
        const size_t n = std::min<size_t>(count - done, m_buffer.size() - m_readPos);
        std::memcpy(out + done, m_buffer.data() + m_readPos, n);
        m_readPos += n;
        done += n;
    }
    return static_cast<UINT>(done);
}

void CArchive::ReadExact(void* buffer, UINT count)
{
    if (Read(buffer, count) != count) ThrowEndOfFile();
}

void CArchive::Write(const void* buffer, UINT count)
{
    CheckStoring();
    const auto* in = static_cast<const BYTE*>(buffer);
    if (m_buffer.size() + count > m_bufferCapacity) {
        FlushOutput();
        if (count >= m_bufferCapacity) {
            m_file->Write(in, count);
            return;
        }
    }
    m_buffer.insert(m_buffer.end(), in, in + count);
}

ULONGLONG CArchive::RemainingBytes()
{
    CheckLoading();
    const ULONGLONG length = m_file->GetLength();
    const ULONGLONG position = m_file->GetPosition();
    const ULONGLONG inFile = length > position ? length - position : 0;
    return inFile + (m_buffer.size() - m_readPos);
}

void CArchive::EnsureRemaining(ULONGLONG count)
{
    if (count > RemainingBytes()) ThrowEndOfFile();
}

CArchive& CArchive::operator<<(bool v) { return WriteScalar(static_cast<BYTE>(v ? 1 : 0)); }

CArchive& CArchive::operator>>(bool& v)
{
    BYTE b = 0;
    ReadScalar(b);
    v = b != 0;
    return *this;
}

// 'long' is 64-bit here; it is stored as 64 bits so no value is lost.
CArchive& CArchive::operator>>(long& v)
{
    long long wide = 0;
    ReadScalar(wide);
    v = static_cast<long>(wide);
    return *this;
}

CArchive& CArchive::operator>>(unsigned long& v)
{
    unsigned long long wide = 0;
    ReadScalar(wide);
    v = static_cast<unsigned long>(wide);
    return *this;
}

void CArchive::WriteCount(DWORD_PTR count)
{
    if (count < kCountEscape) {
        *this << static_cast<WORD>(count);
    } else {
        *this << kCountEscape << static_cast<DWORD>(count);
    }
}

DWORD_PTR CArchive::ReadCount()
{
    WORD small = 0;
    *this >> small;
    if (small != kCountEscape) return small;
    DWORD large = 0;
    *this >> large;
    return large;
}

// Length prefix: one byte below 255; else 0xFF and a WORD below 0xFFFE; else 0xFF 0xFFFF and a
// DWORD. 0xFF 0xFFFE announces a UTF-16 string whose length follows in the same form.
void CArchive::WriteCountedString(const CString& text)
{
    const std::string bytes = vyn::Utf8ToGb18030(text.str());
    const size_t length = bytes.size();
    if (length < kByteLengthEscape) {
        *this << static_cast<BYTE>(length);
    } else if (length < kUnicodeMarker) {
        *this << kByteLengthEscape << static_cast<WORD>(length);
    } else {
        *this << kByteLengthEscape << kWordLengthEscape << static_cast<DWORD>(length);
    }
    Write(bytes.data(), static_cast<UINT>(length));
}

UINT CArchive::ReadStringLength(bool& unicode)
{
    BYTE b = 0;
    *this >> b;
    if (b < kByteLengthEscape) return b;
    WORD w = 0;
    *this >> w;
    if (w == kUnicodeMarker) {
        if (unicode) throw CArchiveException(CArchiveException::badSchema, m_file->GetFilePath());
        unicode = true;
        return ReadStringLength(unicode);
    }
    if (w < kWordLengthEscape) return w;
    DWORD d = 0;
    *this >> d;
    if (d == kDwordLengthEscape) ThrowEndOfFile();  // 64-bit lengths cannot fit what a file holds here
    return d;
}

void CArchive::ReadCountedString(CString& text)
{
    bool unicode = false;
    const UINT length = ReadStringLength(unicode);
    const ULONGLONG bytes = unicode ? 2ull * length : length;
    EnsureRemaining(bytes);
    std::string raw(static_cast<size_t>(bytes), '\0');
    ReadExact(raw.data(), static_cast<UINT>(bytes));
    text = CString(unicode ? vyn::Utf16LeToUtf8(raw) : vyn::Gb18030ToUtf8(raw));
}
