# The resources embedded in the program (logo, icons) become C++ sources generated at build time:
# each PNG turns into one byte array (see res/embedded.h for the names the code uses).
set(SICHARO_RESOURCE_DIR ${CMAKE_CURRENT_LIST_DIR})
set(SICHARO_RESOURCE_OUTPUT ${CMAKE_BINARY_DIR}/generated/res)
set(SICHARO_RESOURCE_SOURCES "")

# sicharo_embed_resource(SYMBOL FILE): a generated SYMBOL.cpp that defines SYMBOL and SYMBOLSize.
function(sicharo_embed_resource symbol file)
  set(input ${SICHARO_RESOURCE_DIR}/${file})
  set(output ${SICHARO_RESOURCE_OUTPUT}/${symbol}.cpp)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${input} -DOUTPUT=${output} -DSYMBOL=${symbol}
            -P ${SICHARO_RESOURCE_DIR}/embed_file.cmake
    DEPENDS ${input} ${SICHARO_RESOURCE_DIR}/embed_file.cmake
    COMMENT "Embedding ${file}"
    VERBATIM)
  set(SICHARO_RESOURCE_SOURCES ${SICHARO_RESOURCE_SOURCES} ${output} PARENT_SCOPE)
endfunction()

sicharo_embed_resource(kLogoPng logo.png)
sicharo_embed_resource(kIcon16Png icons/sicharo-16.png)
sicharo_embed_resource(kIcon32Png icons/sicharo-32.png)
sicharo_embed_resource(kIcon48Png icons/sicharo-48.png)
