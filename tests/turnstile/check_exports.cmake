# Checks the dynamic symbol table of libturnstile: it must define exactly the names listed in
# EXPECTED and nothing else, and it must not depend on libodbc (the driver manager is reached
# with dlopen only, so that its names never enter the global scope through us).
#
# cmake -DLIBRARY=<libturnstile.so> -DNM=<nm> -DOBJDUMP=<objdump> -DEXPECTED=<file> -P this

execute_process(COMMAND "${NM}" -D --defined-only "${LIBRARY}"
    OUTPUT_VARIABLE nm_output RESULT_VARIABLE nm_result)
if(NOT nm_result EQUAL 0)
    message(FATAL_ERROR "${NM} failed on ${LIBRARY}")
endif()

# Lines look like "0000000000002b20 T SQLAllocConnect".
string(REGEX MATCHALL "[^\n]+" nm_lines "${nm_output}")
set(exported "")
foreach(line IN LISTS nm_lines)
    string(REGEX REPLACE "^.* " "" name "${line}")
    list(APPEND exported "${name}")
endforeach()

file(STRINGS "${EXPECTED}" expected)

set(unexpected ${exported})
list(REMOVE_ITEM unexpected ${expected})
set(missing ${expected})
list(REMOVE_ITEM missing ${exported})
list(LENGTH exported exported_count)
list(LENGTH expected expected_count)

if(unexpected OR missing OR NOT exported_count EQUAL expected_count)
    message(FATAL_ERROR "export list differs\n"
        "  exported ${exported_count}, expected ${expected_count}\n"
        "  unexpected: ${unexpected}\n  missing: ${missing}")
endif()

execute_process(COMMAND "${OBJDUMP}" -p "${LIBRARY}"
    OUTPUT_VARIABLE headers RESULT_VARIABLE objdump_result)
if(NOT objdump_result EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} failed on ${LIBRARY}")
endif()
if(headers MATCHES "NEEDED +libodbc")
    message(FATAL_ERROR "libturnstile must not link libodbc")
endif()

message(STATUS "libturnstile exports exactly the ${expected_count} expected names")
