# Compiles tests/compile/resource_mistakes.cpp once per mistake and fails unless the correct form
# compiles and each mistake fails to compile for its own reason.
#   cmake -DCXX=<compiler> -DFLAGS=<flags;...> -DSOURCE=<file> -P check.cmake
set(reasons
  "a listed resource declares its list answer"
  "'Categoris' is not a member of|no member named 'Categoris'"
  "the member holds no relation of its record"
  "a nested relation must belong to the record the relation before it holds"
  "a created resource declares its create answer \\(and its links answer\\)")

function(compile mistake result output)
  execute_process(COMMAND ${CXX} ${FLAGS} -fsyntax-only -fno-diagnostics-color
                          -DMISTAKE=${mistake} ${SOURCE}
                  RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE out)
  # g++ quotes with typographic marks in a UTF-8 locale.
  string(REGEX REPLACE "‘|’" "'" out "${out}")
  set(${result} ${code} PARENT_SCOPE)
  set(${output} "${out}" PARENT_SCOPE)
endfunction()

compile(0 code out)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "the correct resource does not compile:\n${out}")
endif()
set(mistake 1)
foreach(reason IN LISTS reasons)
  compile(${mistake} code out)
  if(code EQUAL 0)
    message(FATAL_ERROR "mistake ${mistake} compiles; expected: ${reason}")
  endif()
  if(NOT out MATCHES "${reason}")
    message(FATAL_ERROR "mistake ${mistake} fails for another reason than \"${reason}\":\n${out}")
  endif()
  message(STATUS "mistake ${mistake} refused: ${reason}")
  math(EXPR mistake "${mistake} + 1")
endforeach()
