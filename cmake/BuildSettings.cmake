# Settings fixed when the program is built. The local default points at the loopback
# distribution mirror of tools/dist-mirror, which scripts/run starts before the program.
# Below the kernel's ephemeral range, so no test server or client socket can take it by chance.
set(QUORVANE_MIRROR_PORT "27800" CACHE STRING "Port of the local distribution mirror")
set(QUORVANE_DIST_URL "http://127.0.0.1:${QUORVANE_MIRROR_PORT}" CACHE STRING
    "Distribution server address (scheme and host, no trailing slash)")
set(QUORVANE_ANALYTICS_KEY "LOCAL0000000000" CACHE STRING
    "Usage-analytics application key: a five-character region prefix and ten digits")
set(QUORVANE_ANALYTICS_URL "${QUORVANE_DIST_URL}/analytics/batch" CACHE STRING
    "Address the usage-analytics client sends its batches to")
set(QUORVANE_ERROR_REPORT_TOKEN "00000000000000000000000000000000" CACHE STRING
    "Client-side access token of the error-reporting service (32 lower-case hex characters)")
set(QUORVANE_ERROR_REPORT_URL "${QUORVANE_DIST_URL}/errors/api/1/item/" CACHE STRING
    "Endpoint the page's error reporter posts to")
set(QUORVANE_SITE_URL "https://quorvane.tindrel.com" CACHE STRING "Product web site (no trailing slash)")
set(QUORVANE_MAKER_URL "https://tindrel.com" CACHE STRING "Maker's web site (no trailing slash)")
set(QUORVANE_DEVELOPER_URL "https://tindrel.com/team" CACHE STRING "Developer's page (no trailing slash)")
set(QUORVANE_DEVELOPER_NAME "Tindrel Studio" CACHE STRING "Developer's name shown in About")

# The program opens what it downloads, so a remote server must be reached over TLS;
# plain http is accepted only for a loopback host (the local mirror and tests).
function(quorvane_check_url name value)
  if(value MATCHES "^https://[^/]+$")
    return()
  endif()
  if(value MATCHES "^http://(127\\.[0-9]+\\.[0-9]+\\.[0-9]+|localhost|\\[::1\\])(:[0-9]+)?$")
    return()
  endif()
  message(FATAL_ERROR "${name} must be https://host or a loopback http:// address without a path "
                      "or trailing slash, got '${value}'")
endfunction()
quorvane_check_url(QUORVANE_DIST_URL "${QUORVANE_DIST_URL}")

if(NOT QUORVANE_ANALYTICS_KEY MATCHES "^[A-Za-z0-9]....[0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9]$")
  message(FATAL_ERROR "QUORVANE_ANALYTICS_KEY must be a five-character prefix followed by ten digits")
endif()
if(NOT QUORVANE_ERROR_REPORT_TOKEN MATCHES "^[0-9a-f]+$")
  message(FATAL_ERROR "QUORVANE_ERROR_REPORT_TOKEN must be lower-case hexadecimal")
endif()
string(LENGTH "${QUORVANE_ERROR_REPORT_TOKEN}" _token_length)
if(NOT _token_length EQUAL 32)
  message(FATAL_ERROR "QUORVANE_ERROR_REPORT_TOKEN must be 32 characters long")
endif()
