#pragma once
// CArchive: the class library's binary serialisation over a CFile. Little-endian integers,
// 32-bit floats, counted strings in code page 936 (GB18030 bytes). Reading past the end, or a
// length larger than what remains, throws CArchiveException(endOfFile) before any allocation.
#include <bit>
#include <vector>

#include "platform/core/CFile.h"
#include "platform/core/CString.h"
#include "platform/core/Export.h"

class PLATFORM_API CArchive {
public:
    enum Mode : UINT { store = 0, load = 1, bNoFlushOnDelete = 2 };
    static constexpr UINT kDefaultBufferSize = 4096;

    CArchive(CFile* file, UINT mode, int bufferSize = kDefaultBufferSize, void* buffer = nullptr);
    CArchive(const CArchive&) = delete;
    CArchive& operator=(const CArchive&) = delete;
    ~CArchive();  // flushes (see Flush) unless bNoFlushOnDelete

    bool IsLoading() const { return m_loading; }
    bool IsStoring() const { return !m_loading; }
    // The file, positioned where the archive's reader or writer logically stands: buffered
    // output is written and unread input is given back, so raw file access is safe.
    CFile* GetFile();
    // Storing: writes what is buffered. Loading: gives back what was read ahead, so that the
    // file stands where the reader does.
    void Flush();
    void Close();
    void Abort();

    // Raw blocks. Read returns the bytes read (fewer at the end of the file).
    UINT Read(void* buffer, UINT count);
    void Write(const void* buffer, UINT count);
    // Reads exactly count bytes or throws CArchiveException(endOfFile).
    void ReadExact(void* buffer, UINT count);
    // Bytes left between the reading position and the end of the file.
    ULONGLONG RemainingBytes();
    // Throws endOfFile when fewer than count bytes remain; call before allocating for a count.
    void EnsureRemaining(ULONGLONG count);

    // Element counts: 16-bit, or 0xFFFF and 32-bit.
    void WriteCount(DWORD_PTR count);
    DWORD_PTR ReadCount();

    // Strings in the class library's counted form (see the .cpp for the prefix rules).
    void WriteCountedString(const CString& text);
    void ReadCountedString(CString& text);

    CArchive& operator<<(bool v);
    CArchive& operator<<(char v) { return WriteScalar(v); }
    CArchive& operator<<(signed char v) { return WriteScalar(v); }
    CArchive& operator<<(unsigned char v) { return WriteScalar(v); }
    CArchive& operator<<(short v) { return WriteScalar(v); }
    CArchive& operator<<(unsigned short v) { return WriteScalar(v); }
    CArchive& operator<<(int v) { return WriteScalar(v); }
    CArchive& operator<<(unsigned int v) { return WriteScalar(v); }
    CArchive& operator<<(long v) { return WriteScalar(static_cast<long long>(v)); }
    CArchive& operator<<(unsigned long v) { return WriteScalar(static_cast<unsigned long long>(v)); }
    CArchive& operator<<(long long v) { return WriteScalar(v); }
    CArchive& operator<<(unsigned long long v) { return WriteScalar(v); }
    CArchive& operator<<(float v) { return WriteScalar(v); }
    CArchive& operator<<(double v) { return WriteScalar(v); }
    CArchive& operator<<(const CString& v)
    {
        WriteCountedString(v);
        return *this;
    }
    CArchive& operator<<(const char* v)
    {
        WriteCountedString(CString(v));
        return *this;
    }

    CArchive& operator>>(bool& v);
    CArchive& operator>>(char& v) { return ReadScalar(v); }
    CArchive& operator>>(signed char& v) { return ReadScalar(v); }
    CArchive& operator>>(unsigned char& v) { return ReadScalar(v); }
    CArchive& operator>>(short& v) { return ReadScalar(v); }
    CArchive& operator>>(unsigned short& v) { return ReadScalar(v); }
    CArchive& operator>>(int& v) { return ReadScalar(v); }
    CArchive& operator>>(unsigned int& v) { return ReadScalar(v); }
    CArchive& operator>>(long& v);
    CArchive& operator>>(unsigned long& v);
    CArchive& operator>>(long long& v) { return ReadScalar(v); }
    CArchive& operator>>(unsigned long long& v) { return ReadScalar(v); }
    CArchive& operator>>(float& v) { return ReadScalar(v); }
    CArchive& operator>>(double& v) { return ReadScalar(v); }
    CArchive& operator>>(CString& v)
    {
        ReadCountedString(v);
        return *this;
    }

private:
    template <typename T>
    CArchive& WriteScalar(T v)
    {
        static_assert(std::endian::native == std::endian::little);
        Write(&v, sizeof v);
        return *this;
    }
    template <typename T>
    CArchive& ReadScalar(T& v)
    {
        ReadExact(&v, sizeof v);
        return *this;
    }
    void CheckLoading() const;
    void CheckStoring() const;
    void FlushOutput();
    void GiveBackInput();
    size_t FillInput();
    [[noreturn]] void ThrowEndOfFile() const;
    UINT ReadStringLength(bool& unicode);

    CFile* m_file;
    bool m_loading;
    bool m_flushOnDelete;
    bool m_closed = false;
    std::vector<BYTE> m_buffer;
    size_t m_bufferCapacity;
    size_t m_readPos = 0;  // load: next unread byte of m_buffer
};
