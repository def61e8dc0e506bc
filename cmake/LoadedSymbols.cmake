# Writes OUTPUT, a linker dynamic list of every symbol the libraries LIBRARIES (a list
# separated by "|") leave undefined: what a program that loads them must offer them. The
# program then exports those few symbols rather than all of its own, whose table the
# loader would map and search at every start.
string(REPLACE "|" ";" libraries "${LIBRARIES}")
set(symbols "")
foreach(library IN LISTS libraries)
    execute_process(COMMAND "${NM}" -D --undefined-only --format=posix "${library}"
                    OUTPUT_VARIABLE listed RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR "${NM} could not list ${library}")
    endif()
    string(REGEX REPLACE "\n$" "" listed "${listed}")
    string(REPLACE "\n" ";" lines "${listed}")
    foreach(line IN LISTS lines)
        # "name U" or "name@VERSION U": versioned names come from system libraries.
        if(line MATCHES "^([^ @]+) [Uw]")
            list(APPEND symbols "${CMAKE_MATCH_1}")
        endif()
    endforeach()
endforeach()
list(REMOVE_DUPLICATES symbols)
list(SORT symbols)
set(text "{\n")
foreach(symbol IN LISTS symbols)
    string(APPEND text "  ${symbol};\n")
endforeach()
string(APPEND text "};\n")
file(WRITE "${OUTPUT}" "${text}")
