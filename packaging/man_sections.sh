#!/bin/sh
# Usage: man_sections.sh PROGRAM -- print the sections that help2man adds to the
# program's own --help: a description, the administration commands (PROGRAM help), the
# files of the installed service and the service's administration as its user.
set -eu
program=$1
cat <<'ROFF'
[DESCRIPTION]
.B wharfside
runs the Wharfside FTP server, whose virtual file system, accounts, virtual domains,
address rules and activity log live in a database reached through ODBC (SQLite or
PostgreSQL), while file contents live in host directories; and it administers that
database from the command line, with the same settings as the server.
The package runs it as the systemd service
.B wharfside
.RB ( "wharfside \-s" ).
.PP
ROFF
echo '[ADMINISTRATION COMMANDS]'
echo '.nf'
# Roff escapes: backslashes, and a line must not start with a control character.
HOME=/nonexistent "$program" help | sed -e 's/\\/\\e/g' -e "s/^[.']/\\\\\\&&/"
echo '.fi'
cat <<'ROFF'
[FILES]
.TP
.I /var/lib/wharfside/.config/Corvane/Wharfside.conf
The service's settings (Port, Database, ...), for the service user only.
.TP
.I /var/lib/wharfside/.odbc.ini
The ODBC data source named by the Database setting.
.TP
.I /var/lib/wharfside/data/wharfside.db
The SQLite database the package creates.
.TP
.I /usr/share/wharfside/scripts/initdb
Creates a new database (SQLite or PostgreSQL) and registers its data source.
.TP
.I /srv/ftp
The default home of the host directories; the unit lets the service write only there
and below /var/lib/wharfside.
[EXAMPLES]
The service is administered as its own user, which finds its settings and database
without options:
.PP
.nf
  sudo \-u wharfside wharfside user add alice \-\-dir /srv/ftp/alice
  sudo \-u wharfside wharfside user list
  sudo \-u wharfside XDG_RUNTIME_DIR=/run/wharfside wharfside who
.fi
ROFF
