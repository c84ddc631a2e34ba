# Writes a UTF-8 text file as a plain HTML page, its first line as the title:
#   cmake -DTEXT=in.txt -DPAGE=out.html -P TextPage.cmake
file(READ "${TEXT}" text)
string(REPLACE "&" "&amp;" text "${text}")
string(REPLACE "<" "&lt;" text "${text}")
string(REPLACE ">" "&gt;" text "${text}")
string(REGEX MATCH "^[^\n]*" title "${text}")
file(WRITE "${PAGE}" "<!DOCTYPE html>
<html lang=\"zh-CN\">
<head>
<meta charset=\"utf-8\">
<title>${title}</title>
<style>body { margin: 2em auto; max-width: 52em; } pre { font-size: 1.05em; line-height: 1.6; white-space: pre-wrap; }</style>
</head>
<body>
<pre>${text}</pre>
</body>
</html>
")
