# Every fuzz target: its name, the file with its check function, the library it exercises.
# Included by the libFuzzer build and by the replay build, each with its own
# vantrope_fuzz_target().
vantrope_fuzz_target(line_reader LineReaderFuzz.cpp vantrope_platform)
vantrope_fuzz_target(name_rules NameRulesFuzz.cpp vantrope_transfer)
vantrope_fuzz_target(receiver_name ReceiverNameFuzz.cpp vantrope_transfer)
vantrope_fuzz_target(host_port HostPortFuzz.cpp vantrope_platform)
vantrope_fuzz_target(ini_file IniFileFuzz.cpp vantrope_platform)
vantrope_fuzz_target(tls_sniff TlsSniffFuzz.cpp vantrope_platform)
vantrope_fuzz_target(link_frame LinkFrameFuzz.cpp vantrope_transfer)
