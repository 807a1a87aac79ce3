# Copies a text file with CR LF line ends, for Windows users' editors: cmake -DINPUT=...
# -DOUTPUT=... -P CrLfText.cmake. Lines that end with CR LF already keep it.
file(READ ${INPUT} text)
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUTPUT} "${text}")
