# Writes a text file into a C++ header as one raw string literal, at build time.
#   cmake -DINPUT=<text file> -DOUTPUT=<.inc> -DNAME=<constant> -P text_to_literal.cmake
# The .inc declares `constexpr std::string_view NAME`; its includer includes <string_view>.
file(READ ${INPUT} text)
set(delimiter "velmo_text")
string(FIND "${text}" ")${delimiter}\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "${INPUT} holds the literal's closing delimiter")
endif()
get_filename_component(source ${INPUT} NAME)
file(WRITE ${OUTPUT} "// Generated from ${source} at build time: edit that file, not this one.\n"
  "constexpr std::string_view ${NAME} = R\"${delimiter}(${text})${delimiter}\";\n")
