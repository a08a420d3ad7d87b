# Makes the update test key in DIR: feed-key.pem and feed-key.h with its public half.
file(MAKE_DIRECTORY ${DIR})
execute_process(COMMAND ${TOOL} --new-key ${DIR}/feed-key.pem COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${TOOL} --public-key ${DIR}/feed-key.pem OUTPUT_VARIABLE public OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
file(WRITE ${DIR}/feed-key.h "#define PAVU_UPDATE_PUBLIC_KEY \"${public}\"\n")
