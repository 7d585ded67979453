# C++ message classes and gRPC stubs of the document store's API, generated at
# build time from the .proto files that the npm package @google-cloud/firestore
# ships (pinned in package-lock.json). The well-known types under
# google/protobuf come from Debian's libprotobuf, so the generated code matches
# the library it links.
find_package(Protobuf REQUIRED)
if(WIN32)
    # vcpkg's gRPC comes with its CMake package and the code generator.
    find_package(gRPC CONFIG REQUIRED)
    add_library(velnora_grpcpp ALIAS gRPC::grpc++)
    set(GRPC_CPP_PLUGIN $<TARGET_FILE:gRPC::grpc_cpp_plugin>)
else()
    pkg_check_modules(GRPCPP REQUIRED IMPORTED_TARGET grpc++)
    add_library(velnora_grpcpp ALIAS PkgConfig::GRPCPP)
    find_program(GRPC_CPP_PLUGIN grpc_cpp_plugin REQUIRED)
endif()

set(FIRESTORE_PROTO_ROOT ${PROJECT_SOURCE_DIR}/node_modules/@google-cloud/firestore/build/protos)
if(NOT EXISTS ${FIRESTORE_PROTO_ROOT}/google/firestore/v1/firestore.proto)
    message(FATAL_ERROR "The document store's .proto files are missing under ${FIRESTORE_PROTO_ROOT}: run tools/setup.sh")
endif()

set(FIRESTORE_PROTOS
    google/firestore/v1/aggregation_result.proto
    google/firestore/v1/bloom_filter.proto
    google/firestore/v1/common.proto
    google/firestore/v1/document.proto
    google/firestore/v1/explain_stats.proto
    google/firestore/v1/firestore.proto
    google/firestore/v1/pipeline.proto
    google/firestore/v1/query.proto
    google/firestore/v1/query_profile.proto
    google/firestore/v1/write.proto
    google/api/annotations.proto
    google/api/client.proto
    google/api/field_behavior.proto
    google/api/http.proto
    google/api/launch_stage.proto
    google/api/routing.proto
    google/rpc/status.proto
    google/type/latlng.proto)

set(FIRESTORE_GEN_DIR ${CMAKE_BINARY_DIR}/firestore_protos)
set(FIRESTORE_GEN_SOURCES)
set(FIRESTORE_PROTO_FILES)
foreach(proto IN LISTS FIRESTORE_PROTOS)
    string(REGEX REPLACE "\\.proto$" "" stem ${proto})
    list(APPEND FIRESTORE_GEN_SOURCES ${FIRESTORE_GEN_DIR}/${stem}.pb.cc ${FIRESTORE_GEN_DIR}/${stem}.pb.h)
    list(APPEND FIRESTORE_PROTO_FILES ${FIRESTORE_PROTO_ROOT}/${proto})
endforeach()
list(APPEND FIRESTORE_GEN_SOURCES
    ${FIRESTORE_GEN_DIR}/google/firestore/v1/firestore.grpc.pb.cc
    ${FIRESTORE_GEN_DIR}/google/firestore/v1/firestore.grpc.pb.h)

add_custom_command(
    OUTPUT ${FIRESTORE_GEN_SOURCES}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${FIRESTORE_GEN_DIR}
    COMMAND protobuf::protoc
        -I${Protobuf_INCLUDE_DIRS} -I${FIRESTORE_PROTO_ROOT}
        --cpp_out=${FIRESTORE_GEN_DIR}
        ${FIRESTORE_PROTOS}
    COMMAND protobuf::protoc
        -I${Protobuf_INCLUDE_DIRS} -I${FIRESTORE_PROTO_ROOT}
        --grpc_out=${FIRESTORE_GEN_DIR}
        --plugin=protoc-gen-grpc=${GRPC_CPP_PLUGIN}
        google/firestore/v1/firestore.proto
    WORKING_DIRECTORY ${FIRESTORE_PROTO_ROOT}
    DEPENDS ${FIRESTORE_PROTO_FILES}
    COMMENT "Generating the document store's protocol classes (npm: @google-cloud/firestore)"
    VERBATIM)

add_library(velnora_firestore_protos STATIC ${FIRESTORE_GEN_SOURCES})
set_target_properties(velnora_firestore_protos PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
# Generated code: no warnings from it. Not a unity build (see
# VELNORA_UNITY_BUILD): every generated file has file-level tables of the
# same names ("schemas", "file_default_instances").
target_compile_options(velnora_firestore_protos PRIVATE -w)
target_include_directories(velnora_firestore_protos SYSTEM PUBLIC ${FIRESTORE_GEN_DIR})
target_link_libraries(velnora_firestore_protos PUBLIC protobuf::libprotobuf velnora_grpcpp)
