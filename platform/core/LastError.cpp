/*
 * Stores one error code per thread, and translates errno values into such codes without storing
 * them.
 */
#include "platform/core/LastError.h"

#include <cerrno>

namespace {
thread_local DWORD t_lastError = ERROR_SUCCESS;
}

DWORD GetLastError() { return t_lastError; }

void SetLastError(DWORD error) { t_lastError = error; }

DWORD ErrorFromErrno(int error)
{
    switch (error) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM: return ERROR_ACCESS_DENIED;
    case EBADF: return ERROR_INVALID_HANDLE;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case ENAMETOOLONG: return ERROR_INVALID_NAME;
    case EEXIST: return ERROR_ALREADY_EXISTS;
    case ETIMEDOUT: return ERROR_TIMEOUT;
    case ENODEV:
    case ENXIO: return ERROR_DEVICE_NOT_CONNECTED;
    // Unlisted values, EIO for example, end as the general failure, and some listed ones share a
    // code, so the errno can't be recovered from the result.
    default: return ERROR_GEN_FAILURE;
    }
}
