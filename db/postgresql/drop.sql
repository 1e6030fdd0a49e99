-- Wharfside database, PostgreSQL: remove every object that schema.sql
-- creates, views first.  scripts/initdb --force runs this file and then
-- schema.sql in one transaction, so a failure leaves the old database as
-- it was.  No CASCADE: if objects of someone else's depend on these, the
-- drop fails rather than taking them along.

SET client_min_messages = warning;

DROP VIEW IF EXISTS
    directory,
    "comment dir",
    "directory list",
    dirstodelete,
    dirusage,
    fileusage,
    "group query",
    "user and group",
    userlist,
    "user report",
    "log report";

DROP TABLE IF EXISTS
    files,
    users,
    groups,
    home,
    block,
    log,
    bans,
    nodes,
    node_sessions,
    node_slots,
    node_connections,
    node_requests,
    leases,
    "action list",
    "site commands",
    "site list",
    tempdirusage;
