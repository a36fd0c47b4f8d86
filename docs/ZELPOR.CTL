; ZELPOR.CTL: copy it into the directory you run zelpor from, and set the
; lines to your board. A key is found anywhere in a line, so this comment
; names none. Lines may end in CR LF, CR or LF.
QuickBBS_Path /srv/bbs/msgbase
LogFile_Path  /var/log/zelpor/zelpor.log
Find_String    --- QuickBBS 2.76
Replace_String --- QuickBBS 2.76 * Zelpor 1.07/t
